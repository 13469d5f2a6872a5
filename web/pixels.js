// The browser's decoding, in the Worker: a picture file to its RGBA pixels
// (alpha not premultiplied), top row first, written into the module's
// memory. The browser applies the ICC profile (the default colour space
// conversion) and the EXIF orientation; its own resizing works in gamma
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

// Through a 2D canvas, which every browser draws as it shows the picture:
// exact for opaque and wholly transparent pixels (the latter come back as 0,
// 0, 0, 0, which weighs nothing in the fit). A 2D canvas keeps colour
// premultiplied by alpha, so partly transparent colours come back wrong
// (alpha 1 of 200, 100, 50 as 255, 0, 0); composited onto the background,
// within about a level.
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

// The exact readers of partly transparent colours. Each may fail, and each
// may give the bitmap's pixels before the browser has applied its profile or
// orientation (Chromium's VideoFrame of a bitmap does), so what they read is
// taken only where it agrees with the canvas (QuorvelTakeExactColours).

let webGl = null;

// WebGL2 uploads the bitmap's colours as they are (premultiplyAlpha 'none'
// above, UNPACK_PREMULTIPLY_ALPHA_WEBGL false) and readPixels returns them;
// a texture's rows go up from y = 0, as do readPixels', so the top row stays
// first. Null when this browser has no WebGL2 here (Firefox without a GPU).
function makeWebGl() {
  const canvas = new OffscreenCanvas(1, 1);
  const gl = canvas.getContext('webgl2', {premultipliedAlpha: false, antialias: false, preserveDrawingBuffer: false});
  if (!gl) return null;
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
  gl.bindFramebuffer(gl.FRAMEBUFFER, gl.createFramebuffer());
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
  gl.pixelStorei(gl.PACK_ALIGNMENT, 1);
  const side = Math.min(kTileSide, gl.getParameter(gl.MAX_TEXTURE_SIZE));
  return {gl, texture, side};
}

function readThroughWebGl(bitmap, module, target) {
  if (webGl === null) webGl = makeWebGl() || false;
  if (!webGl) return false;
  const {gl, texture, side} = webGl;
  const {width, height} = bitmap;
  const rows = new Uint8Array(Math.min(side, width) * Math.min(side, height) * 4);
  let read = true;
  for (const tile of tilesOf(width, height, side)) {
    // A tile of the bitmap: WebGL2 takes the source's sub-rectangle from the
    // unpack skips.
    gl.pixelStorei(gl.UNPACK_SKIP_PIXELS, tile.left);
    gl.pixelStorei(gl.UNPACK_SKIP_ROWS, tile.top);
    gl.pixelStorei(gl.UNPACK_ROW_LENGTH, width);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, tile.width, tile.height, 0, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
    const tileRows = rows.subarray(0, tile.width * tile.height * 4);
    if (gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE)
      gl.readPixels(0, 0, tile.width, tile.height, gl.RGBA, gl.UNSIGNED_BYTE, tileRows);
    if (gl.getError() !== gl.NO_ERROR) {
      read = false;
      break;
    }
    copyTile(tileRows, tile, module.HEAPU8, target, width);
  }
  gl.pixelStorei(gl.UNPACK_SKIP_PIXELS, 0);
  gl.pixelStorei(gl.UNPACK_SKIP_ROWS, 0);
  gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 0);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);  // lets the tile go
  return read;
}

// The layouts of four bytes a pixel that a VideoFrame of a bitmap comes in;
// X is a byte of no meaning, the pixel opaque.
const kFrameLayouts = {
  RGBA: {blueFirst: false, opaque: false},
  RGBX: {blueFirst: false, opaque: true},
  BGRA: {blueFirst: true, opaque: false},
  BGRX: {blueFirst: true, opaque: true},
};

// A VideoFrame made of the bitmap, copied in its own layout (its copy
// converted to RGBA premultiplies in Chromium), then put in RGBA order.
async function readThroughFrame(bitmap, module, target) {
  if (typeof VideoFrame !== 'function') return false;
  const {width, height} = bitmap;
  let frame;
  try {
    frame = new VideoFrame(bitmap, {timestamp: 0});
  } catch (error) {
    return false;  // none for this bitmap (Chromium's are at most 32,767 pixels a side)
  }
  try {
    const layout = kFrameLayouts[frame.format];
    const size = width * height * 4;
    if (!layout || frame.allocationSize() !== size) return false;
    await frame.copyTo(module.HEAPU8.subarray(target, target + size));
    module._QuorvelPixelsFromFrame(target, width, height, layout.blueFirst ? 1 : 0, layout.opaque ? 1 : 0);
    return true;
  } catch (error) {
    return false;
  } finally {
    frame.close();
  }
}

// The pixels of a decoded picture into the module's memory at `target`:
// through the canvas, and for a picture with partly transparent pixels
// their colours exactly from the first exact reader that agrees with it.
async function readPixels(bitmap, module, target) {
  const {width, height} = bitmap;
  readThroughCanvas(bitmap, module, target);
  if (!module._QuorvelPartlyTransparent(target, width, height)) return;
  const scratch = module._malloc(width * height * 4);
  if (scratch === 0) return;  // the canvas's colours, then
  try {
    for (const reader of [readThroughWebGl, readThroughFrame]) {
      if ((await reader(bitmap, module, scratch)) && module._QuorvelTakeExactColours(target, scratch, width, height))
        return;
    }
  } finally {
    module._free(scratch);
  }
}
