// The conversion's outcome lines and alert, in code page 932. Each line's %s
// takes one path. The Unicode text of each is given beside it.
#pragma once

// × ビットマップでない -> %s  (not a bitmap)
const char kLineNotABitmap[] = "\x81~ \x83r\x83" "b\x83g\x83}\x83" "b\x83v\x82\xC5\x82\xC8\x82\xA2 -> %s\r\n";
// × ファイル名が変 -> %s  (odd file name)
const char kLineOddFileName[] = "\x81~ \x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xAA\x95\xCF -> %s\r\n";
// × 開けない -> %s  (cannot be opened)
const char kLineCannotOpen[] = "\x81~ \x8AJ\x82\xAF\x82\xC8\x82\xA2 -> %s\r\n";
// × サイズ不良 -> %s  (bad size)
const char kLineBadSize[] = "\x81~ \x83T\x83" "C\x83Y\x95s\x97\xC7 -> %s\r\n";
// × 色数不良 -> %s  (bad number of colours)
const char kLineBadColourCount[] = "\x81~ \x90" "F\x90\x94\x95s\x97\xC7 -> %s\r\n";
// × 作成できない -> %s  (cannot be created; %s is the output path)
const char kLineCannotCreate[] = "\x81~ \x8D\xEC\x90\xAC\x82\xC5\x82\xAB\x82\xC8\x82\xA2 -> %s\r\n";
// ○ %s 終了。  (done)
const char kLineDone[] = "\x81\x9B %s \x8FI\x97\xB9\x81" "B\r\n";

// メモリー不足で処理中断  (processing stopped for lack of memory)
const char kAlertOutOfMemory[] = "\x83\x81\x83\x82\x83\x8A\x81[\x95s\x91\xAB\x82\xC5\x8F\x88\x97\x9D\x92\x86\x92" "f";

// Every line format, for front ends that take a line apart again.
const char* const kOutcomeLines[] = {
    kLineNotABitmap, kLineOddFileName, kLineCannotOpen, kLineBadSize, kLineBadColourCount, kLineCannotCreate, kLineDone,
};
