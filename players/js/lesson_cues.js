// The three-screen lesson's page cues: <page number="N" file="pageN.swf" start="seconds"/>
// elements of the lesson XML, and the page that belongs to a moment of the video.

// Cues from the XML text, sorted by start; pages without a usable number are skipped. `parse`
// turns text into a document (DOMParser in a page; tests pass their own).
export function parseCues(xmlText, parse = (text) => new DOMParser().parseFromString(text, 'text/xml')) {
  const doc = parse(xmlText);
  if (!doc || doc.getElementsByTagName('parsererror').length > 0) return null;
  const cues = [];
  for (const node of Array.from(doc.getElementsByTagName('page'))) {
    const page = Number.parseInt(node.getAttribute('number'), 10);
    const start = Number.parseFloat(node.getAttribute('start') ?? '0');
    if (!(page >= 1)) continue;
    cues.push({ page, file: node.getAttribute('file') || `page${page}.swf`, start: Number.isFinite(start) ? start : 0 });
  }
  cues.sort((a, b) => a.start - b.start || a.page - b.page);
  return cues;
}

// The cue shown at `seconds`: the last one that has started; the first before any has.
export function cueAt(cues, seconds) {
  if (!cues || cues.length === 0) return null;
  let found = cues[0];
  for (const cue of cues) {
    if (cue.start <= seconds) found = cue;
    else break;
  }
  return found;
}
