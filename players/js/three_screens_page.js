// threeScreens.html: the lesson's video beside its document; the page follows the video by the
// time cues of the lesson XML. The learner may turn pages by hand; the next cue turns them again.
// Only the video's status is reported: the progress of a lesson is the time watched.
import { intParam, textParam, documentPageFile, documentPageRequest, lessonXmlRequest, videoRequestBase }
  from './movie_params.js';
import { pageSetup } from './page_common.js';
import { StatusReporter } from './status_report.js';
import { VideoPlayer } from './video_player.js';
import { DocumentView } from './document_view.js';
import { parseCues, cueAt } from './lesson_cues.js';
import { installKeys } from './page_keys.js';

const page = pageSetup();
const { params, root, courseId, fileId, t } = page;
document.title = t('play');
const slaveFileId = intParam(params, 'slaveFileId', -1);
const pdfFileType = intParam(params, 'pdfFileType', 2);
const folder = textParam(params, 'pdfUrl');
const startSeconds = intParam(params, 'start', 0);
const reporter = new StatusReporter(root, { courseId, fileId });

let cues = null;
let cuePage = 0; // the page the cues asked for last
const fileOfPage = (number) => (cues && cues.find((cue) => cue.page === number)?.file) || documentPageFile(number);

const view = new DocumentView(document.getElementById('document'), {
  pages: intParam(params, 'docLength', 0),
  pageRequest: (number) => documentPageRequest(root, {
    fileType: pdfFileType, courseId, fileId, slaveFileId, folder, pageFile: fileOfPage(number),
  }),
  t,
  compact: true,
});

const player = new VideoPlayer(document.getElementById('video'), {
  requestBase: videoRequestBase(root, {
    fileName: textParam(params, 'videoName'),
    fileType: intParam(params, 'videoFileType', 1),
    courseId,
    fileId,
    downloadUrl: textParam(params, 'videoUrl'),
  }),
  reporter,
  t,
  startSeconds,
  logo: page.logo,
  fullscreenElement: document.getElementById('lesson'),
});

function followVideo() {
  const cue = cueAt(cues, player.video.currentTime);
  if (cue && cue.page !== cuePage) {
    cuePage = cue.page;
    view.showPage(cue.page);
  }
}
player.video.addEventListener('timeupdate', followVideo);
player.video.addEventListener('seeked', followVideo);

async function loadCues() {
  try {
    const response = await fetch(lessonXmlRequest(root, {
      fileType: intParam(params, 'xmlFileType', 5), courseId, fileId, webType: textParam(params, 'type', 'oc'),
    }),
      { cache: 'no-store' });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    cues = parseCues(await response.text());
    if (!cues || cues.length === 0) throw new Error('no cues');
    if (view.pages === 0) view.pages = Math.max(...cues.map((cue) => cue.page));
  } catch (error) {
    cues = null;
    view.root.dataset.cues = 'failed';
    const note = document.getElementById('cues-note');
    note.textContent = t('cuesFailed');
    note.hidden = false;
  }
}

const lastPage = intParam(params, 'lastPage', -1);
await loadCues();
if (cues) {
  const cue = cueAt(cues, startSeconds);
  cuePage = cue.page;
  view.showPage(startSeconds > 0 || lastPage < 1 ? cue.page : lastPage);
} else {
  view.showPage(Math.max(lastPage, 1));
}
followVideo();

installKeys(player, { space: () => player.togglePlay(), left: () => player.rewind(), right: () => player.wind() });
window.orinPlayer = { player, view, reporter, cues: () => cues };
