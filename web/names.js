// The names of the page's databases: distinct within its list, so that
// none replaces another on the handheld or in the zip.
//
// A file's name is its stem, by the tool's rule (engine.js's stemOf), unless
// a card in the list holds that name already: then `stem 2`, `stem 3`, …,
// the first that none holds. Names are given in drop order and never change:
// removing a card frees its name for files added later.

'use strict';

function distinctName(stem, taken) {
  if (!taken.has(stem)) return stem;
  let copy = 2;
  while (taken.has(`${stem} ${copy}`)) ++copy;
  return `${stem} ${copy}`;
}

// A picture pasted from the clipboard has no name of its own (Chromium calls
// each one image.png): it is `pasted.png`, then `pasted 2.png`, …, the first
// that no file in the list has, with the extension of its type.
const kExtensionsOfTypes = {
  'image/png': 'png', 'image/jpeg': 'jpg', 'image/gif': 'gif', 'image/webp': 'webp', 'image/avif': 'avif',
  'image/bmp': 'bmp',
};

function pastedFileName(type, fileNames) {
  const extension = kExtensionsOfTypes[type] || 'png';
  const taken = new Set(fileNames);
  let name = `pasted.${extension}`;
  for (let copy = 2; taken.has(name); ++copy) name = `pasted ${copy}.${extension}`;
  return name;
}
