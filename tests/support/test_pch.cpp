// The test programs reuse this target's precompiled GoogleTest and GoogleMock.
