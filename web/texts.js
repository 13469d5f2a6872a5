// The page's own words, in Japanese and in English. The outcome lines are
// not here: they are the tool's (convert/outcome_texts.h), from the module.

'use strict';

const kTexts = {
  ja: {
    title: 'Quorvel: 画像を Palm のデータベースに',
    tagline: '写真などの画像を、HotSync できる Palm のビットマップ データベース (.pdb) にします。変換はこのページの中だけで行い、画像はどこにも送りません。',
    dropHere: '画像をこのページのどこかにドロップするか、ここで選んでください:',
    takes: 'JPEG、PNG、GIF (最初のコマ)、WebP、AVIF、BMP。1 辺 32,768 画素、1 億画素まで。',
    options: '変換のしかた',
    crop: '切り抜く (中央の正方形)',
    pad: '全体を入れる (まわりは背景色)',
    background: '背景色 (透明な部分と余白)',
    dither: 'ディザ (パレットの色を混ぜて階調を出す)',
    outcomes: '結果',
    downloadAll: 'すべてを zip でダウンロード',
    language: 'English',
    actualSize: '実寸',
    enlarged: '2 倍',
    converting: (done, total) => `変換中: ${total} 枚のうち ${done} 枚`,
    converted: (total) => `${total} 枚を変換しました。`,
    download: (name) => `${name} をダウンロード`,
    cannotStart: (reason) => `このブラウザーでは変換できません (${reason})。`,
  },
  en: {
    title: 'Quorvel: pictures into Palm databases',
    tagline: 'Turns photos and other pictures into Palm bitmap databases (.pdb) to HotSync. Everything happens inside this page: your pictures are sent nowhere.',
    dropHere: 'Drop pictures anywhere on this page, or choose them here:',
    takes: 'JPEG, PNG, GIF (the first frame), WebP, AVIF, BMP; up to 32,768 pixels a side and 100 megapixels.',
    options: 'How to convert',
    crop: 'Crop (the centred square)',
    pad: 'Pad (the whole picture, the rest background)',
    background: 'Background (transparent parts and margins)',
    dither: 'Dither (mix the palette’s colours so that shading survives)',
    outcomes: 'Outcome',
    downloadAll: 'Download all as a zip',
    language: '日本語',
    actualSize: 'Actual size',
    enlarged: '2 ×',
    converting: (done, total) => `Converting: ${done} of ${total} done`,
    converted: (total) => `${total} converted.`,
    download: (name) => `Download ${name}`,
    cannotStart: (reason) => `This browser cannot convert here (${reason}).`,
  },
};

// Japanese for a browser whose first language is Japanese, English for the rest.
function browserLanguage() {
  const first = (navigator.languages && navigator.languages[0]) || navigator.language || 'en';
  return first.toLowerCase().startsWith('ja') ? 'ja' : 'en';
}
