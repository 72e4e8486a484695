// QuillonVideoPlayer.html: one video (file type 1 or 3).
import { intParam, textParam, videoRequestBase } from './movie_params.js';
import { pageSetup } from './page_common.js';
import { StatusReporter } from './status_report.js';
import { VideoPlayer } from './video_player.js';
import { installKeys } from './page_keys.js';

const page = pageSetup();
const { params, root, courseId, fileId, t } = page;
document.title = t('play');
const reporter = new StatusReporter(root, { courseId, fileId });
const player = new VideoPlayer(document.getElementById('player'), {
  requestBase: videoRequestBase(root, {
    fileName: textParam(params, 'fileName'),
    fileType: intParam(params, 'fileType', 1),
    courseId,
    fileId,
    downloadUrl: textParam(params, 'downloadUrl'),
  }),
  reporter,
  t,
  startSeconds: intParam(params, 'start', 0),
  logo: page.logo,
});
installKeys(player, { space: () => player.togglePlay(), left: () => player.rewind(), right: () => player.wind() });
window.orinPlayer = { player, reporter };
