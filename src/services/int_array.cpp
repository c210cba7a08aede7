/*
 * Builds zero-filled integer arrays, turning reversed bounds and a failed allocation into run-time
 * errors.
 */
#include "services/int_array.h"

#include <new>

#include "services/run_time_error.h"

namespace qm {

IntArray::IntArray(int lower_bound, int upper_bound) : lower_(lower_bound) {
  if (upper_bound < lower_bound) raise(err::illegal_function_call, ErrorSite::AllocateIntArray);
  try {
    // Both bounds are inclusive, hence the extra one: 0 to 10 gives 11 elements.
    words_.assign(static_cast<std::size_t>(upper_bound - lower_bound) + 1, 0);
  } catch (const std::bad_alloc&) {
    raise(err::out_of_memory, ErrorSite::AllocateIntArray);
  }
}

IntArray allocate_int_array(int lower_bound, int upper_bound) {
  return IntArray(lower_bound, upper_bound);
}

}  // namespace qm
