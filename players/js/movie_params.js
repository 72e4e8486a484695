// Reading the parameters that the client writes into a player page's address, and building the
// media-server addresses the pages ask for. Pure functions (no DOM), so node tests can run them.

// The query of `search` ("?a=1&b=2") as a Map. Empty pairs (the three-screen address has "&&")
// are skipped; a later duplicate does not replace the first value.
export function readParams(search) {
  const params = new Map();
  for (const [name, value] of new URLSearchParams(search)) {
    if (name !== '' && !params.has(name)) params.set(name, value);
  }
  return params;
}

export function intParam(params, name, fallback) {
  const text = params.get(name);
  if (text === undefined || text.trim() === '') return fallback;
  const value = Number.parseInt(text, 10);
  return Number.isFinite(value) ? value : fallback;
}

export function textParam(params, name, fallback = '') {
  const text = params.get(name);
  return text === undefined ? fallback : text;
}

// The media server's root ("http://127.0.0.1:<port>/"). The pages are served by the media
// server itself, so its own origin stands in when the address names none.
export function mediaRoot(params, pageOrigin) {
  let root = textParam(params, 'mediaServerRoot', '');
  if (root === '') root = `${pageOrigin}/`;
  return root.endsWith('/') ? root : `${root}/`;
}

// The server reads a download address up to the next "&", so one that holds "&" cannot be sent
// whole: its query (the service's bookkeeping, not part of the file's name) is dropped.
export function sendableAddress(address) {
  if (!address.includes('&')) return address;
  const question = address.indexOf('?');
  return question >= 0 ? address.slice(0, question) : address.slice(0, address.indexOf('&'));
}

// The last segment of an address, without its query.
export function fileNameOf(address) {
  const path = address.split(/[?#]/)[0];
  return path.slice(path.lastIndexOf('/') + 1);
}

// A video request without its byte range; the loader appends "&start=<byte>&end=<byte or 0>".
export function videoRequestBase(root, { fileName, fileType, courseId, fileId, downloadUrl }) {
  const address = sendableAddress(downloadUrl);
  const name = fileName || fileNameOf(address) || 'video.flv';
  return `${root}${encodePathSegment(name)}?fileType=${fileType}&courseId=${courseId}&fileId=${fileId}` +
    `&downloadUrl=${address}`;
}

// A document page: `folder` is the document's address up to and including its last "/".
// The download address runs to the end of the request, so it goes last.
export function documentPageRequest(root, { fileType, courseId, fileId, slaveFileId, folder, pageFile }) {
  const slave = slaveFileId !== undefined && slaveFileId >= 0 ? `&slaveFileId=${slaveFileId}` : '';
  return `${root}${encodePathSegment(pageFile)}?fileType=${fileType}${slave}&courseId=${courseId}` +
    `&fileId=${fileId}&downloadUrl=${folder}${pageFile}`;
}

// A document's page files are named page1.swf, page2.swf, … in the document's folder.
export function documentPageFile(page) {
  return `page${page}.swf`;
}

// The three-screen lesson's time cues, fetched by the media server from the web host. The
// server reads the lesson id up to an "&" that must follow it, so the web type comes after.
export function lessonXmlRequest(root, { fileType, courseId, fileId, webType }) {
  return `${root}lesson-${fileId}.xml?fileType=${fileType}` +
    `&downloadUrl=/course.do&action=getLessonXml&courseId=${courseId}&id=${fileId}&type=${webType || 'oc'}`;
}

// A play-status report: `text` is "status=start|paused|play|end" or "page=N". The server reads a
// report text up to the next "&", so one always follows it.
export function statusReport(root, { courseId, fileId }, text) {
  return `${root}palyStatus.do?courseId=${courseId}&fileId=${fileId}&${text}&`;
}

function encodePathSegment(name) {
  return encodeURIComponent(name).replace(/%2E/gi, '.');
}
