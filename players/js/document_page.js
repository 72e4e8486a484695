// DocumentPlayer.html: the pages of a document in order, from `lastPage` on.
import { intParam, textParam, documentPageFile, documentPageRequest } from './movie_params.js';
import { pageSetup, addLogo } from './page_common.js';
import { StatusReporter } from './status_report.js';
import { DocumentView } from './document_view.js';
import { installKeys } from './page_keys.js';

const page = pageSetup();
const { params, root, courseId, fileId, t } = page;
document.title = t('page', { page: '', pages: '' }).trim();
const reporter = new StatusReporter(root, { courseId, fileId });
const folder = textParam(params, 'downloadUrl');
const fileType = intParam(params, 'fileType', 2);
const view = new DocumentView(document.getElementById('player'), {
  pages: intParam(params, 'length', 0),
  pageRequest: (number) => documentPageRequest(root, { fileType, courseId, fileId, folder, pageFile: documentPageFile(number) }),
  t,
  onPageShown: (number) => reporter.report(`page=${number}`),
});
addLogo(view.stage, page.logo);
view.showPage(Math.max(intParam(params, 'lastPage', -1), 1));
installKeys(view, { space: () => view.next(), left: () => view.previous(), right: () => view.next() });
window.orinPlayer = { view, reporter };
