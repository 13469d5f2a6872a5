// The browser's decoding, in the Worker: a picture file to its RGBA pixels
// (alpha not premultiplied), top row first, written straight into the
// module's memory. The browser applies the ICC profile (the default colour
// space conversion) and the EXIF orientation; its own resizing works in gamma
// space, so the pixels are taken at full size and the tool's fit does the rest.

'use strict';

// Pixels are read a tile at a time, so that no second copy of a whole large
// picture is made besides the one in the module's memory.
const kTileSide = 4096;

function decodePicture(file) {
  return createImageBitmap(file, {imageOrientation: 'from-image', premultiplyAlpha: 'none'});
}

// Each tile of the picture, in rows then columns.
function* tilesOf(width, height, side) {
  for (let top = 0; top < height; top += side)
    for (let left = 0; left < width; left += side)
      yield {left, top, width: Math.min(side, width - left), height: Math.min(side, height - top)};
}

// Copies a tile's rows (tile.width × 4 bytes each, top first) into the
// picture at `target`, which is width × 4 bytes a row.
function copyTile(rows, tile, heap, target, width) {
  const rowBytes = tile.width * 4;
  for (let y = 0; y < tile.height; ++y) {
    const at = target + ((tile.top + y) * width + tile.left) * 4;
    heap.set(rows.subarray(y * rowBytes, (y + 1) * rowBytes), at);
  }
}

// Through a 2D canvas: exact for opaque and wholly transparent pixels (the
// latter come back as 0, 0, 0, 0, which weighs nothing in the fit). A 2D
// canvas stores colour premultiplied by alpha, so partly transparent
// colours come back wrong: readExactly reads those pictures again.
function readThroughCanvas(bitmap, module, target) {
  const {width, height} = bitmap;
  const canvas = new OffscreenCanvas(Math.min(kTileSide, width), Math.min(kTileSide, height));
  const context = canvas.getContext('2d', {willReadFrequently: true});
  for (const tile of tilesOf(width, height, kTileSide)) {
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.drawImage(bitmap, tile.left, tile.top, tile.width, tile.height, 0, 0, tile.width, tile.height);
    const rows = context.getImageData(0, 0, tile.width, tile.height).data;
    copyTile(rows, tile, module.HEAPU8, target, width);
  }
}

let exactReader = null;

// WebGL2 uploads the bitmap's colours as they are (premultiplyAlpha 'none'
// above, UNPACK_PREMULTIPLY_ALPHA_WEBGL false) and readPixels returns them
// exactly; a texture's rows go up from y = 0, as do readPixels', so the
// top row stays first. Null when this browser has no WebGL2 here.
function makeExactReader() {
  const canvas = new OffscreenCanvas(1, 1);
  const gl = canvas.getContext('webgl2', {premultipliedAlpha: false, antialias: false, preserveDrawingBuffer: false});
  if (!gl) return null;
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
  const framebuffer = gl.createFramebuffer();
  gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
  gl.pixelStorei(gl.PACK_ALIGNMENT, 1);
  const side = Math.min(kTileSide, gl.getParameter(gl.MAX_TEXTURE_SIZE));
  return {gl, texture, side};
}

// Reads a partly transparent picture again through WebGL2; false when
// WebGL2 cannot be had, and the canvas's colours stand.
function readExactly(bitmap, module, target) {
  if (exactReader === null) exactReader = makeExactReader() || false;
  if (!exactReader) return false;
  const {gl, texture, side} = exactReader;
  const {width, height} = bitmap;
  const rows = new Uint8Array(Math.min(side, width) * Math.min(side, height) * 4);
  for (const tile of tilesOf(width, height, side)) {
    // A tile of the bitmap: WebGL2 takes the source's sub-rectangle from
    // the unpack skips.
    gl.pixelStorei(gl.UNPACK_SKIP_PIXELS, tile.left);
    gl.pixelStorei(gl.UNPACK_SKIP_ROWS, tile.top);
    gl.pixelStorei(gl.UNPACK_ROW_LENGTH, width);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, tile.width, tile.height, 0, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
    if (gl.checkFramebufferStatus(gl.FRAMEBUFFER) !== gl.FRAMEBUFFER_COMPLETE) return false;
    const tileRows = rows.subarray(0, tile.width * tile.height * 4);
    gl.readPixels(0, 0, tile.width, tile.height, gl.RGBA, gl.UNSIGNED_BYTE, tileRows);
    if (gl.getError() !== gl.NO_ERROR) return false;
    copyTile(tileRows, tile, module.HEAPU8, target, width);
  }
  gl.pixelStorei(gl.UNPACK_SKIP_PIXELS, 0);
  gl.pixelStorei(gl.UNPACK_SKIP_ROWS, 0);
  gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 0);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);  // lets the tile go
  return true;
}
