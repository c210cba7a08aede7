// A file handed to the browser's downloads, for the game page and the editor alike.
'use strict';

window.QmDownload = {
  save(name, blob) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    // The download has taken the bytes by then; the address is let go.
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  },
};
