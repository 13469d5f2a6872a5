// The page's own words, in Japanese and in English. The outcome lines are
// not here: they are the tool's (convert/outcome_texts.h), from the module.

'use strict';

const kTexts = {
  ja: {
    title: 'Quorvel: 画像を Palm のデータベースに',
    tagline: '写真などの画像を、HotSync できる Palm のビットマップ データベース (.pdb) にします。変換はこのページの中だけで行い、画像はどこにも送りません。',
    dropHere: '画像をこのページのどこかにドロップするか、貼り付けるか、ここで選んでください:',
    takes: 'JPEG、PNG、GIF (最初のコマ)、WebP、AVIF、BMP。1 辺 32,768 画素、1 億画素、512 MiB まで。',
    options: '変換のしかた',
    crop: '切り抜く (正方形を選べます。最初は中央)',
    pad: '全体を入れる (まわりは背景色)',
    background: '背景色 (透明な部分と余白)',
    dither: 'ディザ (パレットの色を混ぜて階調を出す)',
    outcomes: '結果',
    downloadAll: 'すべてを zip でダウンロード',
    clearAll: 'すべて消す',
    language: 'English',
    log: 'ツールの行',
    original: '元の画像',
    actualSize: '実寸',
    enlarged: (times) => `${times} 倍`,
    waiting: '待機中',
    working: '変換中…',
    done: '完了',
    failed: '失敗',
    download: (name) => `${name} をダウンロード`,
    remove: (name) => `${name} を消す`,
    squareName: (name) => `${name} から切り抜く正方形`,
    squareValue: (left, top, side) => `左 ${left}、上 ${top}、1 辺 ${side} 画素`,
    squareHelp: '正方形はドラッグで動かし、角で大きさを変えられます。キーボードでは矢印キーで動かし、+ と - で大きさを変え、Home で中央に戻します (Shift で 10 倍)。',
    summary: ({converted, failed, toGo}) =>
      [`変換 ${converted} 枚`, failed ? `失敗 ${failed} 枚` : null, toGo ? `残り ${toGo} 枚` : null]
        .filter(Boolean).join('、') + (toGo ? '…' : '。'),
    cannotStart: (reason) => `このブラウザーでは変換できません (${reason})。`,
    reasons: {
      'not-a-picture': 'このページで読める画像ではありません',
      'too-large': '1 辺 32,768 画素か 1 億画素を超えています',
      'too-many-bytes': '512 MiB を超えています',
      'cut-short': 'ファイルが途中で切れています',
      'browser-could-not-read': 'ブラウザーが読めませんでした',
      'cannot-open': '開けません (ファイルがなくなったか、フォルダーです)',
      'out-of-memory': 'メモリーが足りません',
    },
  },
  en: {
    title: 'Quorvel: pictures into Palm databases',
    tagline: 'Turns photos and other pictures into Palm bitmap databases (.pdb) to HotSync. Everything happens inside this page: your pictures are sent nowhere.',
    dropHere: 'Drop pictures anywhere on this page, paste one, or choose them here:',
    takes: 'JPEG, PNG, GIF (the first frame), WebP, AVIF, BMP; up to 32,768 pixels a side, 100 megapixels and 512 MiB.',
    options: 'How to convert',
    crop: 'Crop (a square you can choose; at first the centred one)',
    pad: 'Pad (the whole picture, the rest background)',
    background: 'Background (transparent parts and margins)',
    dither: 'Dither (mix the palette’s colours so that shading survives)',
    outcomes: 'Outcome',
    downloadAll: 'Download all as a zip',
    clearAll: 'Clear the list',
    language: '日本語',
    log: 'The tool’s lines',
    original: 'Original',
    actualSize: '1:1',
    enlarged: (times) => `${times} ×`,
    waiting: 'waiting',
    working: 'converting…',
    done: 'done',
    failed: 'failed',
    download: (name) => `Download ${name}`,
    remove: (name) => `Remove ${name}`,
    squareName: (name) => `The square taken from ${name}`,
    squareValue: (left, top, side) => `left ${left}, top ${top}, ${side} pixels a side`,
    squareHelp: 'Drag the square to move it and its corner to resize it; by keyboard, the arrow keys move it, + and − resize it, Home centres it again (with Shift, ten times as far).',
    summary: ({converted, failed, toGo}) =>
      [`${converted} converted`, failed ? `${failed} failed` : null, toGo ? `${toGo} to go` : null]
        .filter(Boolean).join(', ') + (toGo ? '…' : '.'),
    cannotStart: (reason) => `This browser cannot convert here (${reason}).`,
    reasons: {
      'not-a-picture': 'not a picture this page reads',
      'too-large': 'over 32,768 pixels a side or 100 megapixels',
      'too-many-bytes': 'over 512 MiB',
      'cut-short': 'cut short',
      'browser-could-not-read': 'the browser could not read it',
      'cannot-open': 'cannot be opened (the file is gone, or a folder)',
      'out-of-memory': 'not enough memory',
    },
  },
};

// Japanese for a browser whose first language is Japanese, English for the rest.
function browserLanguage() {
  const first = (navigator.languages && navigator.languages[0]) || navigator.language || 'en';
  return first.toLowerCase().startsWith('ja') ? 'ja' : 'en';
}

// Kana, kanji and full-width forms: such a name is Japanese, whatever the
// page's language, so that it is read and drawn as Japanese.
function isJapanese(text) {
  return /[\u3000-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uff00-\uffef]/.test(text);
}
