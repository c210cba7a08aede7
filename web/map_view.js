// The editor's map as the designer moves about it: shown at a given width, zoomed (1 to 8
// times, about a point) and panned by a drag, the cell under the pointer found at any zoom,
// a press that does not drag a click on that cell. It draws nothing itself.
const ROWS = 9, COLUMNS = 12, ROOMS = 100, CELL = 50;

export class MapView {
  // elements: { viewport, stack, canvas, overlay }; geometry(): { layout, roomLeft, roomTop }
  // of the map; events: onClick(cell), onHover(cell or null), onMoved().
  constructor(elements, geometry, events) {
    Object.assign(this, elements);
    this.geometry = geometry;
    this.events = events;
    this.zoom = 1;
    this.x = 0;
    this.y = 0;
    this.width = 761;
    this.height = 571;
    this.drag = null;
    this.listen();
  }

  // The map shown width pixels wide (at zoom 1), its height as the map's.
  size(width) {
    const { layout } = this.geometry();
    this.width = width;
    this.height = Math.round(width * (layout ? layout.height / layout.width : 571 / 761));
    this.viewport.style.width = this.width + 'px';
    this.viewport.style.height = this.height + 'px';
    for (const canvas of [this.canvas, this.overlay]) {
      canvas.style.width = this.width + 'px';
      canvas.style.height = this.height + 'px';
    }
    this.place();
  }

  place() {
    this.x = Math.min(0, Math.max(this.width - this.width * this.zoom, this.x));
    this.y = Math.min(0, Math.max(this.height - this.height * this.zoom, this.y));
    this.stack.style.transform = 'translate(' + this.x + 'px, ' + this.y + 'px) scale(' + this.zoom + ')';
  }

  // Zooms by factor about the point (px, py) of the view, its middle by default.
  zoomBy(factor, px = this.width / 2, py = this.height / 2) {
    const zoom = Math.min(8, Math.max(1, this.zoom * factor));
    this.x = px - (px - this.x) * zoom / this.zoom;
    this.y = py - (py - this.y) * zoom / this.zoom;
    this.zoom = zoom;
    this.place();
    this.sizeOverlay();
    this.events.onMoved();
  }

  // The overlay is drawn in map pixels but only ever seen at the map's shown size: its bitmap
  // is that size on the screen's pixels, not the map's own (7 MB, and as much again for the
  // browser to show it).
  sizeOverlay() {
    const { layout } = this.geometry();
    const scale = Math.min(1, this.width * this.zoom * devicePixelRatio / layout.width) || 1;
    this.overlay.width = Math.round(layout.width * scale);
    this.overlay.height = Math.round(layout.height * scale);
  }

  // The room, row and column (from 0) of the map's cell at the page's point, or null.
  cellAt(clientX, clientY) {
    const { layout, roomLeft, roomTop } = this.geometry();
    const box = this.overlay.getBoundingClientRect();
    const x = (clientX - box.left) * layout.width / box.width;
    const y = (clientY - box.top) * layout.height / box.height;
    const c = CELL / layout.scale;
    for (let room = 1; room <= ROOMS; ++room) {
      const left = roomLeft(room), top = roomTop(room);
      if (x >= left && x < left + layout.roomWidth && y >= top && y < top + layout.roomHeight) {
        return { room, row: Math.min(ROWS - 1, Math.floor((y - top) / c)), column: Math.min(COLUMNS - 1, Math.floor((x - left) / c)) };
      }
    }
    return null;
  }

  // The page's point at the middle of a map cell.
  point(room, row, column) {
    const { layout, roomLeft, roomTop } = this.geometry();
    const box = this.overlay.getBoundingClientRect(), c = CELL / layout.scale;
    return [box.left + (roomLeft(room) + (column + 0.5) * c) * box.width / layout.width,
      box.top + (roomTop(room) + (row + 0.5) * c) * box.height / layout.height];
  }

  listen() {
    const overlay = this.overlay;
    overlay.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      this.drag = { x: event.clientX, y: event.clientY, viewX: this.x, viewY: this.y, moved: false };
      overlay.setPointerCapture(event.pointerId);
    });
    overlay.addEventListener('pointermove', (event) => {
      const drag = this.drag;
      if (drag) {
        const dx = event.clientX - drag.x, dy = event.clientY - drag.y;
        if (Math.abs(dx) + Math.abs(dy) > 4) drag.moved = true;
        if (drag.moved) {
          this.x = drag.viewX + dx;
          this.y = drag.viewY + dy;
          this.place();
          this.viewport.classList.add('panning');
        }
      }
      this.events.onHover(this.cellAt(event.clientX, event.clientY));
    });
    overlay.addEventListener('pointerleave', () => this.events.onHover(null));
    overlay.addEventListener('pointerup', (event) => {
      const pressed = this.drag;
      this.drag = null;
      this.viewport.classList.remove('panning');
      if (!pressed || pressed.moved) return;
      const cell = this.cellAt(event.clientX, event.clientY);
      if (cell) this.events.onClick(cell);
    });
    this.viewport.addEventListener('wheel', (event) => {
      event.preventDefault();
      const box = this.viewport.getBoundingClientRect();
      this.zoomBy(event.deltaY < 0 ? 1.25 : 0.8, event.clientX - box.left, event.clientY - box.top);
    }, { passive: false });
  }
}
