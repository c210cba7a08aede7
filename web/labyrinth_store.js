// The labyrinths kept in this browser: each its own entry (a name, when it changed, its codes,
// the open room and its undo history) in IndexedDB. Every whole edit is written at once, and
// also to a journal in localStorage (written in the same task, so a reload at any moment keeps
// the edit even when IndexedDB had no time to commit). Tabs tell one another of what they
// wrote on a BroadcastChannel; a write over an entry another tab changed since is refused, so
// nothing is overwritten unseen.
const DB = 'quellmarsh-editor', STORE = 'labyrinths', OLD_STORE = 'labyrinth';
const JOURNAL = 'quellmarsh-editor.journal.';
const OPEN = 'quellmarsh-editor.open';

function request(r) {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

function done(t) {
  return new Promise((resolve, reject) => {
    t.oncomplete = resolve;
    t.onerror = () => reject(t.error);
    t.onabort = () => reject(t.error || new Error('the write was abandoned'));
  });
}

// Codes as text for the journal: two bytes each, base64.
function codesText(codes) {
  const bytes = new Uint8Array(Int16Array.from(codes).buffer);
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text);
}
function textCodes(text) {
  const plain = atob(text);
  const bytes = new Uint8Array(plain.length);
  for (let i = 0; i < plain.length; ++i) bytes[i] = plain.charCodeAt(i);
  return new Int16Array(bytes.buffer);
}

export const newId = () => Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 8);

export class LabyrinthStore {
  constructor(db, channel) {
    this.db = db;
    this.channel = channel;
    this.tab = newId();
    this.onOtherTab = null;   // (message) => ..., a change written by another tab
    channel.onmessage = (event) => { if (event.data.tab !== this.tab && this.onOtherTab) this.onOtherTab(event.data); };
  }

  static async open() {
    const opening = indexedDB.open(DB, 2);
    opening.onupgradeneeded = () => {
      const db = opening.result;
      if (!db.objectStoreNames.contains(STORE)) db.createObjectStore(STORE, { keyPath: 'id' });
      if (!db.objectStoreNames.contains(OLD_STORE)) db.createObjectStore(OLD_STORE);
    };
    const db = await request(opening);
    const store = new LabyrinthStore(db, new BroadcastChannel(DB));
    await store.takeOldCopy();
    return store;
  }

  // The one labyrinth an earlier editor kept becomes an entry of its own.
  async takeOldCopy() {
    const t = this.db.transaction([OLD_STORE, STORE], 'readwrite');
    const old = await request(t.objectStore(OLD_STORE).get('current'));
    if (old && old.codes) {
      t.objectStore(STORE).put(this.fresh({ name: 'The labyrinth kept before', codes: old.codes, room: old.room }));
      t.objectStore(OLD_STORE).delete('current');
    }
    await done(t);
  }

  fresh({ name, codes, room = 55, undo = [], redo = [] }) {
    return { id: newId(), name, changed: Date.now(), rev: 1, codes: Int16Array.from(codes), room, undo, redo, deleted: false };
  }

  // Every entry (deleted ones too, flagged), the last changed first, without codes or history.
  async list() {
    const all = await request(this.db.transaction(STORE).objectStore(STORE).getAll());
    return all.map(({ id, name, changed, deleted }) => ({ id, name, changed, deleted }))
      .sort((a, b) => b.changed - a.changed);
  }

  // An entry, with what its journal holds when that is newer than the database's copy.
  async get(id) {
    const entry = await request(this.db.transaction(STORE).objectStore(STORE).get(id));
    const journal = this.journalOf(id);
    if (journal && (!entry || journal.rev > entry.rev)) {
      // rev stays the database's: the next write goes over it.
      const base = entry || { id, rev: 0, undo: [], redo: [], deleted: false };
      return { ...base, name: journal.name, changed: journal.changed, room: journal.room,
        codes: textCodes(journal.codes), fromJournal: base.codes || null };
    }
    return entry || null;
  }

  journalOf(id) {
    try {
      const text = localStorage.getItem(JOURNAL + id);
      return text ? JSON.parse(text) : null;
    } catch {
      return null;
    }
  }

  writeJournal(entry) {
    try {
      localStorage.setItem(JOURNAL + entry.id, JSON.stringify({ rev: entry.rev, name: entry.name,
        changed: entry.changed, room: entry.room, codes: codesText(entry.codes) }));
    } catch { /* full: IndexedDB still has it */ }
  }

  // The journal of an entry this tab leaves, once the database holds all it wrote.
  async forgetJournal(id) {
    const journal = this.journalOf(id);
    if (!journal) return;
    const entry = await request(this.db.transaction(STORE).objectStore(STORE).get(id));
    if (entry && entry.rev >= journal.rev) localStorage.removeItem(JOURNAL + id);
  }

  async create(fields) {
    const entry = this.fresh(fields);
    const t = this.db.transaction(STORE, 'readwrite');
    t.objectStore(STORE).put(entry);
    await done(t);
    this.channel.postMessage({ tab: this.tab, id: entry.id, rev: entry.rev, what: 'created' });
    return entry;
  }

  // Writes entry as revision entry.rev + 1 when the kept one is still entry.rev (or there is
  // none); returns the new revision, or null when another tab wrote the entry since (nothing
  // is written then).
  async put(entry) {
    const next = { ...entry, rev: entry.rev + 1, changed: Date.now() };
    const t = this.db.transaction(STORE, 'readwrite');
    const store = t.objectStore(STORE);
    const kept = await request(store.get(entry.id));
    if (kept && kept.rev !== entry.rev) {
      t.abort();
      return null;
    }
    store.put(next);
    await done(t);
    this.channel.postMessage({ tab: this.tab, id: next.id, rev: next.rev, what: 'changed' });
    return next.rev;
  }

  // Name or the deleted flag changed, whatever the revision.
  async mark(id, fields) {
    const t = this.db.transaction(STORE, 'readwrite');
    const store = t.objectStore(STORE);
    const kept = await request(store.get(id));
    if (!kept) return;
    const next = { ...kept, ...fields, rev: kept.rev + 1 };
    store.put(next);
    await done(t);
    const journal = this.journalOf(id);
    if (journal) this.writeJournal({ ...journal, ...fields, rev: next.rev, codes: next.codes });
    this.channel.postMessage({ tab: this.tab, id, rev: next.rev, what: 'marked' });
  }

  // This tab's open entry, kept across its reloads.
  static get opened() { return sessionStorage.getItem(OPEN); }
  static set opened(id) { sessionStorage.setItem(OPEN, id); }
}
