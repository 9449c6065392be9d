const OPEN_SCALE = 1.05;
const MIN_SCALE = 0.1, MAX_SCALE = 10;
const ZOOM_STEP = 1.1;
const CSS_PX_PER_INCH = 96;
const TOOLS_MARGIN = 12;
const THUMB_WIDTH = 120, THUMB_HEIGHT = 155;
const THUMB_LOOK_AHEAD = '300px 0px';
const ELIDE_AT = 60;
const PAPER_SLACK_MM = 1.5;
// Short side, long side in millimetres; the last three are told in inches.
const PAPER_SIZES = [
  ['A3', 297, 420, false], ['A4', 210, 297, false], ['A5', 148, 210, false],
  ['B5', 176, 250, false], ['Letter', 215.9, 279.4, true], ['Legal', 215.9, 355.6, true],
  ['Tabloid', 279.4, 431.8, true]
];
const NOT_FOUND = 1;  // pdf.js's find state for a query without matches
// pdf.js's scroll modes: every page laid out one below the other, or only the current one.
const SCROLL_VERTICAL = 0, SCROLL_PAGE = 3;
// From this many pages on, a document shows one page at a time and moving on at its edge turns
// to the next: a page view laid out for every page of ten thousand held the web process for
// tens of seconds before the first page was drawn, and the window with it.
const ONE_PAGE_AT_A_TIME_FROM = 1000;

const $ = id => document.getElementById(id);
const body = document.body;
const container = $('tsln-pdf-container');
const viewerBox = $('tsln-pdf-viewer');
const messageLine = $('tsln-pdf-msg');
const tools = $('tsln-pdf-tools');
const pageBox = $('tsln-pdf-page');
const countBox = $('tsln-pdf-count');
const side = $('tsln-pdf-side');
const outlineBox = $('tsln-pdf-outline');
const thumbsBox = $('tsln-pdf-thumbs');
const findField = $('tsln-pdf-find');
const foundLine = $('tsln-pdf-found');
const caseBox = $('tsln-pdf-case');
const wordBox = $('tsln-pdf-word');
const infoBox = $('tsln-pdf-info');
const button = action => tools.querySelector('button[data-act="' + action + '"]');
const outlineTitle = button('outline').title;

let pdfjsLib = null, eventBus = null, linkService = null, findController = null, viewer = null;
let pdfWorker = null;
let doc = null;
let hand = false;
let toolsEdge = 'bottom', toolsAlong = 'left', toolsOff = { x: 0, y: 0 };
let locked = false;
let unlockWith = null;
let pageBoxEntered = false;
let sideShows = null, thumbsBuilt = false, thumbObserver = null;
let findOpen = false;
let infoState = null;
// The document being opened: a later tslPdfOpen makes the answers of an earlier one stale.
let loadingTask = null, opening = 0, startUrl = DOCUMENT_URL, drawnPosted = false;

// The document cannot be shown: the message line says why, and the program, which keeps the
// page off the screen until its first page is drawn, shows it now.
function failed(e) {
  showMessage('Could not render this PDF: ' + reasonOf(e));
  post('pdf:failed');
}

function post(message) {
  try { window.tslKey.postMessage(message); } catch (e) { /* no host to tell */ }
}
function focusIn(element) {
  if (typeof window.tslFocus === 'function') window.tslFocus(element, { preventScroll: true });
  else element.focus({ preventScroll: true });
}
function showMessage(text) { messageLine.textContent = text; }
const reasonOf = e => (e && e.message) ? e.message : String(e);
// A pointer the engine no longer tracks cannot be captured; the drag then simply goes on
// without the capture.
function capture(element, pointerId) {
  try { element.setPointerCapture(pointerId); } catch (e) { /* pointer already gone */ }
}
const clamp = (value, low, high) => Math.max(low, Math.min(value, high));
const isTyping = t => t instanceof HTMLInputElement || t instanceof HTMLTextAreaElement ||
  (t instanceof HTMLElement && t.isContentEditable);

window.tslPageOwnsZoom = true;

// Zoom, fit, actual size and rotation.

function setScale(value) {
  if (!doc || !viewer) return;
  viewer.currentScale = clamp(value, MIN_SCALE, MAX_SCALE);
}
const currentScale = () => (viewer && doc) ? viewer.currentScale : OPEN_SCALE;

window.tslPdfZoom = k => {
  if (k === '+' || k === '=') setScale(currentScale() * ZOOM_STEP);
  else if (k === '-' || k === '_') setScale(currentScale() / ZOOM_STEP);
  else if (k === '0') setScale(OPEN_SCALE);
  else return false;
  return true;
};

window.tslPdfActualSize = pxPerInch => {
  if (pxPerInch > 0) setScale(pxPerInch / CSS_PX_PER_INCH);
};

function fitPage() {
  if (!doc || !viewer) return;
  const pageNumber = viewer.currentPageNumber;
  viewer.currentScaleValue = 'page-fit';
  viewer.scrollPageIntoView({ pageNumber });
}

function rotate(quarter) {
  if (!doc || !viewer) return;
  viewer.pagesRotation = (viewer.pagesRotation + quarter + 360) % 360;
}

window.tslPdfKey = k => {
  if (k === 'r') rotate(90);
  else if (k === 'R') rotate(-90);
  else if (k === 'f' || k === 'F') fitPage();
  else return false;
  return true;
};

document.addEventListener('keydown', e => {
  if (e.ctrlKey || e.metaKey || e.altKey || isTyping(e.target)) return;
  if (window.tslPdfZoom(e.key)) {
    e.preventDefault();
    e.stopPropagation();
  }
}, true);

document.addEventListener('keydown', e => {
  if (e.ctrlKey || e.metaKey || e.altKey || e.target instanceof HTMLInputElement) return;
  if (e.key === '?' || e.key === 'i' || e.key === 'I') {
    e.preventDefault();
    post('pdf:info');
  } else if (window.tslPdfKey(e.key)) {
    e.preventDefault();
  }
});

// Ctrl+A selects the whole document, not only the pages drawn so far; Ctrl+C (or Ctrl+Insert)
// then copies the text of every page, read from the document itself. The program asks for it
// (tslPdfCopyText) and puts it on the clipboard: the page only reads it and hands it over.
let wholeSelected = false;
let copying = 0;
// UTF-16 code units of the text per message: each is one short turn of the program's.
const COPY_PART = 1 << 20;

document.addEventListener('keydown', e => {
  if (!e.ctrlKey || e.altKey || e.metaKey || e.shiftKey || isTyping(e.target)) return;
  const k = e.key;
  if (k === 'a' || k === 'A') {
    // The engine's own Ctrl+A goes on, so the drawn pages show selected.
    wholeSelected = !!doc;
  } else if ((k === 'c' || k === 'C' || k === 'Insert') && wholeSelected && doc) {
    e.preventDefault();
    e.stopPropagation();
    post('pdf:copy');
  }
}, true);
// A selection made anew is the engine's to copy.
container.addEventListener('pointerdown', () => { wholeSelected = false; }, true);
document.addEventListener('selectionchange', () => {
  const selection = window.getSelection();
  if (!selection || selection.isCollapsed) wholeSelected = false;
});

function utf8Length(text) {
  let bytes = 0;
  for (let i = 0; i < text.length; ++i) {
    const c = text.charCodeAt(i);
    if (c < 0x80) bytes += 1;
    else if (c < 0x800) bytes += 2;
    else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        bytes += 4;
        ++i;
      } else {
        bytes += 3;
      }
    } else bytes += 3;
  }
  return bytes;
}

// One page's text as pdf.js lays it out for its text layer: the runs in order, a line feed
// where a line ends, and one at the page's end.
async function pageText(pdf, number) {
  const page = await pdf.getPage(number);
  const content = await page.getTextContent();
  let text = '';
  for (const item of content.items) {
    if (typeof item.str !== 'string') continue;
    text += item.str;
    if (item.hasEOL) text += '\n';
  }
  if (text !== '' && !text.endsWith('\n')) text += '\n';
  return text;
}

// The whole document's text, handed over in parts: nothing when it is longer than limit bytes
// of UTF-8.
window.tslPdfCopyText = async limit => {
  const generation = ++copying;
  const pdf = doc;
  const stale = () => generation !== copying || doc !== pdf;
  if (!pdf) {
    post('pdf:copyfailed');
    return;
  }
  const pages = [];
  let bytes = 0;
  try {
    for (let n = 1; n <= pdf.numPages; ++n) {
      const text = await pageText(pdf, n);
      if (stale()) return;
      bytes += utf8Length(text);
      if (bytes > limit) {
        post('pdf:copytoolarge');
        return;
      }
      pages.push(text);
      if (n % 20 === 0) post('pdf:copying:' + Math.floor(n * 100 / pdf.numPages));
    }
  } catch (e) {
    if (!stale()) post('pdf:copyfailed');
    return;
  }
  const whole = pages.join('');
  post('pdf:copybegin:' + bytes);
  for (let at = 0; at < whole.length;) {
    let end = Math.min(at + COPY_PART, whole.length);
    // A character of two code units stays whole in one part.
    const last = whole.charCodeAt(end - 1);
    if (end < whole.length && last >= 0xD800 && last <= 0xDBFF) --end;
    post('pdf:copypart:' + whole.slice(at, end));
    at = end;
  }
  post('pdf:copyend');
};

// Turning pages in a document shown one page at a time: the keys and the wheel that would move
// past the page's edge go on to the next page (or back to the previous one) instead.

const onePageAtATime = () => !!(doc && viewer && viewer.scrollMode === SCROLL_PAGE);
const atBottom = () => container.scrollTop + container.clientHeight >= container.scrollHeight - 1;
const atTop = () => container.scrollTop <= 0;

function turnPage(forward, toEnd) {
  const before = viewer.currentPageNumber;
  if (forward) viewer.nextPage();
  else viewer.previousPage();
  if (viewer.currentPageNumber === before) return false;
  container.scrollTop = toEnd ? container.scrollHeight : 0;
  return true;
}

document.addEventListener('keydown', e => {
  if (!onePageAtATime() || e.altKey || e.metaKey || isTyping(e.target)) return;
  let turned = false;
  if (e.ctrlKey) {
    if (e.key === 'Home' || e.key === 'End') {
      viewer.currentPageNumber = e.key === 'Home' ? 1 : doc.numPages;
      container.scrollTop = e.key === 'Home' ? 0 : container.scrollHeight;
      turned = true;
    }
  } else if (((e.key === ' ' && !e.shiftKey) || e.key === 'PageDown' || e.key === 'ArrowDown') &&
             atBottom()) {
    turned = turnPage(true, false);
  } else if (((e.key === ' ' && e.shiftKey) || e.key === 'PageUp' || e.key === 'ArrowUp') &&
             atTop()) {
    turned = turnPage(false, true);
  }
  if (turned) e.preventDefault();
});

container.addEventListener('wheel', e => {
  if (!onePageAtATime() || e.ctrlKey || e.deltaY === 0) return;
  if (e.deltaY > 0 ? atBottom() && turnPage(true, false) : atTop() && turnPage(false, true))
    e.preventDefault();
}, { passive: false });

// The page box.

const showPageNumber = () => { pageBox.value = String(viewer && doc ? viewer.currentPageNumber : 1); };

pageBox.addEventListener('focus', () => {
  pageBox.select();
  pageBoxEntered = true;
});
pageBox.addEventListener('mouseup', e => {
  // The click that focused the box would otherwise put the caret over the selection.
  if (pageBoxEntered) e.preventDefault();
  pageBoxEntered = false;
});
pageBox.addEventListener('blur', showPageNumber);
pageBox.addEventListener('keydown', e => {
  pageBoxEntered = false;
  if (e.key !== 'Enter' || !doc) return;
  e.preventDefault();
  const text = pageBox.value.trim();
  const n = /^[+-]?\d+$/.test(text) ? parseInt(text, 10) : NaN;
  if (n > 0) viewer.currentPageNumber = Math.min(n, doc.numPages);
  showPageNumber();
  focusIn(container);
});

// Links to the outside go to the host; links inside the document stay with pdf.js.
container.addEventListener('click', e => {
  const link = e.target instanceof Element ? e.target.closest('a[href]') : null;
  if (!link || !/^(https?|mailto):/i.test(link.getAttribute('href'))) return;
  e.preventDefault();
  e.stopPropagation();
  post('pdf:open:' + link.href);
}, true);

// The hand tool.

let pan = null;
function toggleHand() {
  hand = !hand;
  body.classList.toggle('tsln-pdf-hand', hand);
  button('hand').classList.toggle('tsln-pdf-on', hand);
}
container.addEventListener('pointerdown', e => {
  if (!hand || e.button !== 0) return;
  if (e.target instanceof Element && e.target.closest('a[href]')) return;
  e.preventDefault();
  focusIn(container);
  capture(container, e.pointerId);
  pan = { id: e.pointerId, x: e.clientX, y: e.clientY,
          left: container.scrollLeft, top: container.scrollTop };
  body.classList.add('tsln-pdf-panning');
});
container.addEventListener('pointermove', e => {
  if (!pan || e.pointerId !== pan.id) return;
  container.scrollLeft = pan.left - (e.clientX - pan.x);
  container.scrollTop = pan.top - (e.clientY - pan.y);
});
function endPan(e) {
  if (!pan || e.pointerId !== pan.id) return;
  pan = null;
  body.classList.remove('tsln-pdf-panning');
}
container.addEventListener('pointerup', endPan);
container.addEventListener('pointercancel', endPan);

// The tool bar.

tools.addEventListener('click', e => {
  const b = e.target instanceof Element ? e.target.closest('button[data-act]') : null;
  if (!b || b.disabled) return;
  switch (b.dataset.act) {
    case 'in': setScale(currentScale() * ZOOM_STEP); break;
    case 'out': setScale(currentScale() / ZOOM_STEP); break;
    case 'fit': fitPage(); break;
    case 'actual': post('pdf:actual'); break;
    case 'left': rotate(-90); break;
    case 'right': rotate(90); break;
    case 'hand': toggleHand(); break;
    case 'outline': showSide('outline'); break;
    case 'thumbs': showSide('thumbs'); break;
    case 'find': if (findOpen) closeFind(); else openFind(); break;
    case 'info': post('pdf:info'); break;
    case 'prev': find('again', true); break;
    case 'next': find('again', false); break;
  }
});
// Pressing a button keeps the keyboard where it was; only the fields take it.
tools.addEventListener('mousedown', e => {
  if (!(e.target instanceof Element && e.target.closest('input,label'))) e.preventDefault();
});

const windowSize = () => ({ w: document.documentElement.clientWidth,
                            h: document.documentElement.clientHeight });

function toolsHome() {
  const { w: W, h: H } = windowSize();
  const w = tools.offsetWidth, h = tools.offsetHeight;
  const barWidth = container.offsetWidth - container.clientWidth;
  const barHeight = container.offsetHeight - container.clientHeight;
  const x = toolsAlong === 'right' ? W - w - TOOLS_MARGIN - barWidth
          : toolsAlong === 'middle' ? (W - w) / 2 : TOOLS_MARGIN;
  const y = toolsEdge === 'top' ? TOOLS_MARGIN : H - h - TOOLS_MARGIN - barHeight;
  return { x, y };
}

function placeTools() {
  const { w: W, h: H } = windowSize();
  const home = toolsHome();
  // The lower bound wins when the bar is larger than the window.
  const x = Math.max(0, Math.min(home.x + toolsOff.x, W - tools.offsetWidth));
  const y = Math.max(0, Math.min(home.y + toolsOff.y, H - tools.offsetHeight));
  tools.style.left = Math.round(x) + 'px';
  tools.style.top = Math.round(y) + 'px';
  tools.style.bottom = 'auto';
}

window.tslPdfToolbarAt = (edge, along) => {
  toolsEdge = edge === 'top' ? 'top' : 'bottom';
  toolsAlong = along === 'middle' || along === 'right' ? along : 'left';
  toolsOff = { x: 0, y: 0 };
  placeTools();
};

let toolsDrag = null;
tools.addEventListener('pointerdown', e => {
  if (e.button !== 0) return;
  if (e.target instanceof Element && e.target.closest('input,label,button')) return;
  e.preventDefault();
  capture(tools, e.pointerId);
  toolsDrag = { id: e.pointerId, x: e.clientX, y: e.clientY, off: { ...toolsOff } };
});
tools.addEventListener('pointermove', e => {
  if (!toolsDrag || e.pointerId !== toolsDrag.id) return;
  toolsOff = { x: toolsDrag.off.x + e.clientX - toolsDrag.x,
               y: toolsDrag.off.y + e.clientY - toolsDrag.y };
  placeTools();
  // Take the offset back from where the bar went, so that it never points out of the window.
  const home = toolsHome();
  toolsOff = { x: tools.offsetLeft - home.x, y: tools.offsetTop - home.y };
});
function endToolsDrag(e) {
  if (toolsDrag && e.pointerId === toolsDrag.id) toolsDrag = null;
}
tools.addEventListener('pointerup', endToolsDrag);
tools.addEventListener('pointercancel', endToolsDrag);

window.addEventListener('resize', () => {
  placeTools();
  placeInfo();
});

// The password.

window.tslPdfPassword = password => {
  if (password === null || password === undefined || !unlockWith) {
    // Only a document still waiting to open has a password screen to show.
    if (!doc) body.classList.add('tsln-pdf-locked');
    return;
  }
  const answer = unlockWith;
  unlockWith = null;
  body.classList.remove('tsln-pdf-locked');
  answer(String(password));
};
$('tsln-pdf-unlock').addEventListener('click', () => post('pdf:password:1:1'));

// The outline.

function outlineList(items) {
  const list = document.createElement('ul');
  for (const item of items) {
    const entry = document.createElement('li');
    const row = document.createElement('div');
    row.className = 'tsln-pdf-ol-row';
    const twist = document.createElement('span');
    twist.className = 'tsln-pdf-ol-twist';
    const label = document.createElement('a');
    label.href = '#';
    label.textContent = item.title;
    label.title = item.title;
    if (item.bold) label.style.fontWeight = 'bold';
    if (item.italic) label.style.fontStyle = 'italic';
    label.addEventListener('click', e => {
      e.preventDefault();
      if (item.dest) linkService.goToDestination(item.dest);
      else if (item.url) post('pdf:open:' + item.url);
    });
    row.append(twist, label);
    entry.append(row);
    if (item.items && item.items.length) {
      twist.textContent = '\u25BE';
      if (item.count < 0) entry.classList.add('tsln-pdf-ol-shut');
      twist.addEventListener('click', () => entry.classList.toggle('tsln-pdf-ol-shut'));
      entry.append(outlineList(item.items));
    }
    list.append(entry);
  }
  return list;
}

function showOutline(outline) {
  if (!outline || !outline.length) return;
  outlineBox.replaceChildren(outlineList(outline));
  const b = button('outline');
  b.disabled = false;
  b.title = 'Outline';
}

// The side panel.

function showSide(what) {
  sideShows = sideShows === what ? null : what;
  body.classList.toggle('tsln-pdf-side', sideShows !== null);
  body.classList.toggle('tsln-pdf-side-outline', sideShows === 'outline');
  body.classList.toggle('tsln-pdf-side-thumbs', sideShows === 'thumbs');
  button('outline').classList.toggle('tsln-pdf-on', sideShows === 'outline');
  button('thumbs').classList.toggle('tsln-pdf-on', sideShows === 'thumbs');
  if (sideShows === 'thumbs') {
    buildThumbs();
    markThumb();
  }
  if (doc && viewer) viewer.update();
}
side.addEventListener('mousedown', e => e.preventDefault());

// Thumbnails: one placeholder per page, each drawn only once it comes near the panel's view,
// so a document of thousands of pages opens its panel at once.

function buildThumbs() {
  if (thumbsBuilt || !doc) return;
  thumbsBuilt = true;
  thumbObserver = new IntersectionObserver(entries => {
    for (const entry of entries) {
      entry.target.tslVisible = entry.isIntersecting;
      if (entry.isIntersecting && !entry.target.tslDrawn) drawThumb(entry.target);
    }
  }, { root: side, rootMargin: THUMB_LOOK_AHEAD });
  const pages = document.createDocumentFragment();
  for (let n = 1; n <= doc.numPages; ++n) {
    const thumb = document.createElement('div');
    thumb.className = 'tsln-pdf-thumb';
    thumb.dataset.n = n;
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 0;
    canvas.style.width = THUMB_WIDTH + 'px';
    canvas.style.height = THUMB_HEIGHT + 'px';
    const number = document.createElement('span');
    number.textContent = n;
    thumb.append(canvas, number);
    thumb.addEventListener('click', () => {
      if (doc && viewer) viewer.currentPageNumber = n;
    });
    pages.append(thumb);
  }
  thumbsBox.append(pages);
  for (const thumb of thumbsBox.children) thumbObserver.observe(thumb);
}

async function drawThumb(thumb) {
  const current = doc;
  if (!current || !viewer) return;
  thumb.tslDrawn = true;
  // A newer drawing (after a rotation) replaces one still under way.
  const drawing = thumb.tslDrawing = {};
  if (thumb.tslTask) thumb.tslTask.cancel();
  try {
    const page = await current.getPage(Number(thumb.dataset.n));
    if (thumb.tslDrawing !== drawing) return;
    const turn = (page.rotate + viewer.pagesRotation) % 360;
    const scale = THUMB_WIDTH / page.getViewport({ scale: 1, rotation: turn }).width;
    const ratio = window.devicePixelRatio || 1;
    const viewport = page.getViewport({ scale: scale * ratio, rotation: turn });
    const canvas = thumb.querySelector('canvas');
    canvas.width = Math.floor(viewport.width);
    canvas.height = Math.floor(viewport.height);
    canvas.style.height = Math.round(viewport.height / ratio) + 'px';
    const task = thumb.tslTask = page.render({ canvasContext: canvas.getContext('2d'), viewport });
    await task.promise;
    if (thumb.tslTask === task) thumb.tslTask = null;
  } catch (e) {
    if (thumb.tslDrawing === drawing) thumb.tslDrawn = false;
  }
}

function markThumb() {
  if (sideShows !== 'thumbs' || !thumbsBuilt || !doc || !viewer) return;
  for (const thumb of thumbsBox.querySelectorAll('.tsln-pdf-current'))
    thumb.classList.remove('tsln-pdf-current');
  const thumb = thumbsBox.children[viewer.currentPageNumber - 1];
  if (!thumb) return;
  thumb.classList.add('tsln-pdf-current');
  thumb.scrollIntoView({ block: 'nearest' });
}

function redrawThumbs() {
  for (const thumb of thumbsBox.children) {
    thumb.tslDrawn = false;
    if (thumb.tslVisible) drawThumb(thumb);
  }
}

// Find.

function find(type, previous) {
  if (!doc || !eventBus) return;
  eventBus.dispatch('find', {
    source: window, type, query: findField.value, caseSensitive: caseBox.checked,
    entireWord: wordBox.checked, highlightAll: true, findPrevious: !!previous,
    matchDiacritics: false
  });
}

function postFind() {
  post('pdf:find:' + (findOpen ? 1 : 0) + ':' + (findOpen && findField.value !== '' ? 1 : 0));
}

function openFind() {
  findOpen = true;
  tools.classList.add('tsln-pdf-finding');
  button('find').classList.add('tsln-pdf-on');
  placeTools();
  focusIn(findField);
  findField.select();
  if (findField.value !== '') find('', false);
  postFind();
}

function closeFind() {
  if (!findOpen) return;
  findOpen = false;
  tools.classList.remove('tsln-pdf-finding');
  button('find').classList.remove('tsln-pdf-on');
  if (eventBus) eventBus.dispatch('findbarclose', { source: window });
  placeTools();
  focusIn(container);
  postFind();
}

function showFound(state, count) {
  const empty = findField.value === '';
  const none = !empty && state === NOT_FOUND;
  findField.classList.toggle('tsln-pdf-none', none);
  if (empty) foundLine.textContent = '';
  else if (none) foundLine.textContent = 'No matches';
  else if (count && count.total > 0) foundLine.textContent = count.current + ' of ' + count.total;
}

findField.addEventListener('input', () => {
  find('', false);
  if (findField.value === '') showFound(undefined, null);
  postFind();
});
findField.addEventListener('keydown', e => {
  if (e.key !== 'Enter') return;
  e.preventDefault();
  find('again', e.shiftKey);
});
caseBox.addEventListener('change', () => find('casesensitivitychange', false));
wordBox.addEventListener('change', () => find('entirewordchange', false));

window.tslPdfCloseFind = closeFind;
window.tslPdfFindAgain = previous => {
  if (!findOpen) openFind();
  if (findField.value !== '') find('again', !!previous);
};
window.tslPdfSlash = () => {
  if (!findOpen || document.activeElement !== findField) {
    openFind();
    return;
  }
  const start = findField.selectionStart ?? findField.value.length;
  const end = findField.selectionEnd ?? start;
  findField.setRangeText('/', start, end, 'end');
  findField.dispatchEvent(new Event('input', { bubbles: true }));
};

// The document-properties box.

function elide(text) {
  const chars = Array.from(text);
  return chars.length > ELIDE_AT ? chars.slice(0, ELIDE_AT - 1).join('') + '\u2026' : text;
}

function dateText(raw) {
  const m = /^(?:D:)?(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?(\d{2})?/.exec(raw);
  if (!m) return raw;
  return m[1] + '-' + (m[2] || '01') + '-' + (m[3] || '01') + ' ' + (m[4] || '00') + ':' +
         (m[5] || '00') + ':' + (m[6] || '00');
}

function pageSizeText(widthPt, heightPt) {
  const mm = points => points / 72 * 25.4;
  const inches = points => String(Math.round(points / 72 * 100) / 100);
  const w = mm(widthPt), h = mm(heightPt);
  const short = Math.min(w, h), long = Math.max(w, h);
  const millimetres = Math.round(w) + ' \u00D7 ' + Math.round(h) + ' mm';
  for (const [name, s, l, inInches] of PAPER_SIZES) {
    if (Math.abs(short - s) > PAPER_SLACK_MM || Math.abs(long - l) > PAPER_SLACK_MM) continue;
    const size = inInches ? inches(widthPt) + ' \u00D7 ' + inches(heightPt) + ' in' : millimetres;
    return size + ' (' + name + (w > h ? ' landscape' : '') + ')';
  }
  return millimetres;
}

async function infoRows(current) {
  const rows = [];
  const add = (key, value) => {
    if (value === undefined || value === null) return;
    const text = String(value).trim();
    if (text) rows.push([key, text]);
  };
  const trimmed = value => (value === undefined || value === null) ? '' : String(value).trim();
  let meta = null;
  try { meta = await current.getMetadata(); } catch (e) { /* rows from it are left out */ }
  const info = (meta && meta.info) || {};
  if (meta) add('Format', info.PDFFormatVersion ? 'PDF ' + info.PDFFormatVersion : 'PDF');
  add('File size', infoState && infoState.fileSize);
  add('Pages', current.numPages);
  try {
    const page = await current.getPage(viewer.currentPageNumber);
    const [x0, y0, x1, y1] = page.view;
    const turned = page.rotate % 180 !== 0;
    const w = Math.abs(x1 - x0), h = Math.abs(y1 - y0);
    add('Page size', turned ? pageSizeText(h, w) : pageSizeText(w, h));
  } catch (e) { /* no page size */ }
  if (meta) {
    let title = trimmed(info.Title);
    if (!title && meta.metadata) title = trimmed(meta.metadata.get('dc:title'));
    add('Title', title && elide(title));
    for (const [key, name] of [['Author', 'Author'], ['Subject', 'Subject'], ['Keywords', 'Keywords']])
      add(key, trimmed(info[name]) && elide(trimmed(info[name])));
    const created = trimmed(info.CreationDate), modified = trimmed(info.ModDate);
    add('Created', created && dateText(created));
    add('Modified', modified && dateText(modified));
    add('Creator', trimmed(info.Creator) && elide(trimmed(info.Creator)));
  }
  if (locked) add('Security', 'password protected');
  return rows;
}

let infoDrawing = 0;
async function drawInfo() {
  const shown = !!(infoState && infoState.shown && doc);
  button('info').classList.toggle('tsln-pdf-on', shown);
  const drawing = ++infoDrawing;
  if (!shown) {
    infoBox.classList.remove('tsln-pdf-shown');
    return;
  }
  const current = doc;
  const rows = await infoRows(current);
  // A hide, another drawing or another document that came meanwhile wins.
  if (drawing !== infoDrawing || doc !== current || !(infoState && infoState.shown)) return;
  const cells = [];
  for (const [key, value] of rows) {
    const k = document.createElement('span');
    k.className = 'tsln-pdf-key';
    k.textContent = key;
    const v = document.createElement('span');
    v.textContent = value;
    cells.push(k, v);
  }
  infoBox.replaceChildren(...cells);
  const font = infoState.font ? String(infoState.font) : '';
  infoBox.style.fontFamily = font ? JSON.stringify(font) + ',monospace' : 'monospace';
  infoBox.style.fontSize = Number(infoState.size) + 'px';
  infoBox.style.padding = Number(infoState.pad) + 'px';
  infoBox.style.background = 'rgba(0,0,0,' + Number(infoState.opacity) + ')';
  infoBox.classList.add('tsln-pdf-shown');
  placeInfo();
}

function placeInfo() {
  if (!infoState || !infoBox.classList.contains('tsln-pdf-shown')) return;
  const { w: W, h: H } = windowSize();
  const inset = Number(infoState.inset) || 0;
  infoBox.style.maxWidth = Math.max(1, W - 2 * inset) + 'px';
  infoBox.style.maxHeight = Math.max(1, H - 2 * inset) + 'px';
  const x = infoState.x < 0 ? inset : Number(infoState.x);
  const y = infoState.y < 0 ? inset : Number(infoState.y);
  infoBox.style.left = Math.round(clamp(x, inset, Math.max(inset, W - infoBox.offsetWidth - inset))) + 'px';
  infoBox.style.top = Math.round(clamp(y, inset, Math.max(inset, H - infoBox.offsetHeight - inset))) + 'px';
}

window.tslPdfInfo = state => {
  infoState = state || null;
  drawInfo();
};

let infoDrag = null;
infoBox.addEventListener('mousedown', e => e.preventDefault());
infoBox.addEventListener('pointerdown', e => {
  if (e.button !== 0 || !infoState) return;
  e.preventDefault();
  capture(infoBox, e.pointerId);
  infoDrag = { id: e.pointerId, x: e.clientX, y: e.clientY,
               left: infoBox.offsetLeft, top: infoBox.offsetTop, moved: false };
});
infoBox.addEventListener('pointermove', e => {
  if (!infoDrag || e.pointerId !== infoDrag.id || !infoState) return;
  const dx = e.clientX - infoDrag.x, dy = e.clientY - infoDrag.y;
  const slop = Number(infoState.slop) || 0;
  if (!infoDrag.moved && Math.abs(dx) <= slop && Math.abs(dy) <= slop) return;
  infoDrag.moved = true;
  infoState.x = Math.round(infoDrag.left + dx);
  infoState.y = Math.round(infoDrag.top + dy);
  placeInfo();
});
function endInfoDrag(e) {
  if (!infoDrag || e.pointerId !== infoDrag.id) return;
  const moved = infoDrag.moved;
  infoDrag = null;
  if (!moved) {
    post('pdf:info');
    return;
  }
  const x = Math.round(infoBox.offsetLeft), y = Math.round(infoBox.offsetTop);
  if (infoState) {
    infoState.x = x;
    infoState.y = y;
  }
  post('pdf:infopos:' + x + ':' + y);
}
infoBox.addEventListener('pointerup', endInfoDrag);
infoBox.addEventListener('pointercancel', endInfoDrag);

// Loading.

// A document is read in pieces of this size as pdf.js needs them: its first page shows without
// the rest being read, which for ten thousand pages is most of the wait.
const RANGE_CHUNK = 256 * 1024;

// The answer to a request of the bytes from first to before end (all of them without end).
function requestBytes(url, first, end) {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('GET', url);
    request.responseType = 'arraybuffer';
    if (end !== undefined) request.setRequestHeader('Range', 'bytes=' + first + '-' + (end - 1));
    request.onload = () => {
      if (request.status === 200 || request.status === 206 || request.status === 0)
        resolve(request);
      else reject(new Error('could not read the document (' + request.status + ')'));
    };
    request.onerror = () => reject(new Error('could not read the document'));
    request.send();
  });
}

// What pdf.js opens the document from: its first piece and a transport that fetches the others,
// or the whole document when the answer takes no ranges or the first piece is all of it.
async function documentSource(url, stale) {
  const first = await requestBytes(url, 0, RANGE_CHUNK);
  const bytes = new Uint8Array(first.response || new ArrayBuffer(0));
  const span = first.status === 206 ? /\/(\d+)$/.exec(first.getResponseHeader('Content-Range') || '')
                                    : null;
  const length = span ? Number(span[1]) : bytes.length;
  if (!span || length <= bytes.length) return { source: { data: bytes }, length: bytes.length };
  const range = new pdfjsLib.PDFDataRangeTransport(length, bytes);
  range.requestDataRange = (begin, end) => {
    requestBytes(url, begin, end).then(answer => {
      if (stale()) return;
      if (answer.status !== 206) throw new Error('the document was not read in pieces');
      range.onDataRange(begin, new Uint8Array(answer.response));
    }).catch(e => {
      if (!stale()) failed(e);
    });
  };
  return {
    source: { range, length, rangeChunkSize: RANGE_CHUNK, disableAutoFetch: true,
              disableStream: true },
    length
  };
}

async function openDocument(url) {
  const generation = ++opening;
  const stale = () => generation !== opening;
  try {
    const { source, length } = await documentSource(url, stale);
    if (stale()) return;
    const task = pdfjsLib.getDocument(Object.assign(source, {
      worker: pdfWorker,
      // Font programs are drawn without compiling code, and the document's own scripts never run.
      isEvalSupported: false, enableScripting: false,
      standardFontDataUrl: './standard_fonts/', cMapUrl: './cmaps/', cMapPacked: true,
      wasmUrl: './wasm/'
    }));
    loadingTask = task;
    task.onPassword = (update, reason) => {
      if (stale()) return;
      unlockWith = update;
      locked = true;
      body.classList.add('tsln-pdf-locked');
      post('pdf:password:' + reason + ':0');
    };
    const pdf = await task.promise;
    if (stale()) return;
    body.classList.remove('tsln-pdf-locked');
    doc = pdf;
    drawnPosted = false;
    // Set while the viewer holds no document: pdf.js keeps a long one's mode otherwise.
    viewer.scrollMode = pdf.numPages >= ONE_PAGE_AT_A_TIME_FROM ? SCROLL_PAGE : SCROLL_VERTICAL;
    // The page views are made at the scale the document opens at: made at pdf.js's default
    // and zoomed once the pages are set up, every one of ten thousand was laid out again
    // before the first page was drawn. The viewer holds no document here, so its scale setter
    // would ignore the value.
    viewer._currentScale = OPEN_SCALE;
    viewer.setDocument(pdf);
    linkService.setDocument(pdf, null);
    const outline = await pdf.getOutline();
    if (stale()) return;
    showOutline(outline);
    // Not pdf.js's download size: a document read in pieces is never downloaded whole.
    post('pdf:ready:' + length);
  } catch (e) {
    if (!stale()) failed(e);
  }
}

// Everything a document leaves in the page, so that the next one starts as on a fresh page.
function forgetDocument() {
  ++opening;
  ++copying;
  wholeSelected = false;
  const task = loadingTask;
  loadingTask = null;
  if (doc && viewer) {
    viewer.setDocument(null);
    linkService.setDocument(null, null);
  }
  doc = null;
  if (task) task.destroy().catch(() => {});
  locked = false;
  unlockWith = null;
  body.classList.remove('tsln-pdf-locked');
  if (thumbObserver) thumbObserver.disconnect();
  thumbObserver = null;
  thumbsBuilt = false;
  thumbsBox.replaceChildren();
  outlineBox.replaceChildren();
  const outlineButton = button('outline');
  outlineButton.disabled = true;
  outlineButton.title = outlineTitle;
  if (sideShows) showSide(sideShows);
  findOpen = false;
  tools.classList.remove('tsln-pdf-finding');
  button('find').classList.remove('tsln-pdf-on');
  findField.value = '';
  showFound(undefined, null);
  pageBox.value = '1';
  countBox.textContent = '';
  showMessage('');
  drawInfo();
  placeTools();
}

window.tslPdfOpen = url => {
  if (!viewer) {
    startUrl = url;
    return;
  }
  forgetDocument();
  openDocument(url);
};

async function start() {
  const absolute = address => new URL(address, document.baseURI).href;
  const load = async address => {
    try {
      return await import(address);
    } catch (e) {
      showMessage(e instanceof TypeError
        ? 'Could not load ' + absolute(address) + ' \u2014 the engine refused it.'
        : 'PDF viewer script error: ' + reasonOf(e));
      return null;
    }
  };
  pdfjsLib = await load(LIBRARY_URL);
  if (!pdfjsLib) return;
  pdfjsLib.GlobalWorkerOptions.workerSrc = WORKER_URL;
  window.pdfjsLib = pdfjsLib;
  const components = await load(VIEWER_URL);
  if (!components) return;
  const { EventBus, PDFFindController, PDFLinkService, PDFViewer } = components;

  // One worker for the page's life: the next document opens without loading it again.
  pdfWorker = new pdfjsLib.PDFWorker();
  eventBus = new EventBus();
  linkService = new PDFLinkService({ eventBus });
  findController = new PDFFindController({ eventBus, linkService,
                                           updateMatchesCountOnProgress: true });
  viewer = new PDFViewer({
    container, viewer: viewerBox, eventBus, linkService, findController,
    textLayerMode: 1,
    annotationMode: pdfjsLib.AnnotationMode.ENABLE,
    annotationEditorMode: pdfjsLib.AnnotationEditorType.DISABLE,
    imageResourcesPath: './images/'
  });
  linkService.setViewer(viewer);

  // The program logs when a document's first page is drawn, which is what a user waits for.
  eventBus.on('pagerendered', e => {
    if (!doc || drawnPosted) return;
    drawnPosted = true;
    post('pdf:drawn:' + e.pageNumber);
  });
  eventBus.on('pagesinit', () => {
    if (!doc) return;
    setScale(OPEN_SCALE);
    container.scrollTop = 0;
    countBox.textContent = 'of ' + doc.numPages;
    // The box holds the largest page number whole: "1000" was all that showed of page 10000.
    pageBox.style.width = 'max(3.2em, calc(' + String(doc.numPages).length + 'ch + 12px))';
    showPageNumber();
    placeTools();
  });
  eventBus.on('pagechanging', e => {
    if (document.activeElement !== pageBox) showPageNumber();
    post('pdf:page:' + e.pageNumber);
    markThumb();
    if (infoState && infoState.shown) drawInfo();
  });
  eventBus.on('rotationchanging', redrawThumbs);
  eventBus.on('updatefindcontrolstate', e => showFound(e.state, e.matchesCount));
  eventBus.on('updatefindmatchescount', e => showFound(undefined, e.matchesCount));

  // A page readied ahead of any document waits for tslPdfOpen.
  if (startUrl) openDocument(startUrl);
}
