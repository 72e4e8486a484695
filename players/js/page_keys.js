// Keys of a player page, and the page functions the play window calls for the keys it forwards
// (space, left, right). `handler.handleKey(event)` answers true when it used the key.
export function installKeys(handler, { space, left, right }) {
  document.addEventListener('keydown', (event) => {
    const target = event.target;
    // A focused list box keeps its own keys.
    if (target && target.tagName === 'SELECT') return;
    handler.handleKey(event);
  }, true);
  window.spaceInterface = () => { space(); return true; };
  window.rewindInterface = () => { left(); return true; };
  window.windInterface = () => { right(); return true; };
}
