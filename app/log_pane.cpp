#include "log_pane.h"

#include "convert.h"
#include "resource.h"

static HWND g_logPane;

void CreateLogPane(HWND parent, HINSTANCE instance, int width, int height)
{
    g_logPane = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", nullptr,
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE,
                                0, 0, width, height, parent, reinterpret_cast<HMENU>(IDC_LOG), instance, nullptr);
    // Without a limit of its own the control stops taking text at about 30,000
    // characters, some 600 lines into a long drop, and the lines after that
    // would be lost without a word. 0 asks for the largest limit there is.
    SendMessageA(g_logPane, EM_SETLIMITTEXT, 0, 0);
}

HWND LogPane() { return g_logPane; }

// Each text is inserted at once and by itself: nothing is held back, so a
// line shows as soon as its file is done, and one appended inside an alert's
// message loop lands after every line appended before it. An empty selection
// beyond the end of the text puts the insertion there, whatever the user has
// selected; the caret follows and the pane scrolls to it.
void AppendLog(const char* text)
{
    SendMessageA(g_logPane, EM_SETSEL, static_cast<WPARAM>(-2), static_cast<LPARAM>(-1));
    SendMessageA(g_logPane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
}

// Code page 932; the Unicode text of each line is beside it.
static const char* const kIntroLines[] = {
    // " ここにビットマップをドラッグ＆ドロップ。"
    " \x82\xB1\x82\xB1\x82\xC9\x83r\x83" "b\x83g\x83}\x83" "b\x83v\x82\xF0\x83h\x83\x89\x83" "b\x83O\x81\x95\x83h\x83\x8D\x83"
    "b\x83v\x81" "B\r\n",
    // " 同じフォルダに同じ名前で Palm用 データを作成。"
    " \x93\xAF\x82\xB6\x83t\x83H\x83\x8B\x83_\x82\xC9\x93\xAF\x82\xB6\x96\xBC\x91O\x82\xC5 Palm\x97p \x83" "f\x81[\x83^\x82\xF0"
    "\x8D\xEC\x90\xAC\x81" "B\r\n",
    // " ただし、以下の制限有り。"
    " \x82\xBD\x82\xBE\x82\xB5\x81" "A\x88\xC8\x89\xBA\x82\xCC\x90\xA7\x8C\xC0\x97L\x82\xE8\x81" "B\r\n",
    // " ① 160×160ピクセルに限定。"
    " \x87@ 160\x81~160\x83s\x83N\x83Z\x83\x8B\x82\xC9\x8C\xC0\x92\xE8\x81" "B\r\n",
    // " ② 256色又は216色（WEBカラー）に限定。"
    " \x87" "A 256\x90" "F\x96\x94\x82\xCD" "216\x90" "F\x81iWEB\x83J\x83\x89\x81[\x81j\x82\xC9\x8C\xC0\x92\xE8\x81" "B\r\n",
    // " ③ 日本語ファイル名は無保証。"
    " \x87" "B \x93\xFA\x96{\x8C\xEA\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xCD\x96\xB3\x95\xDB\x8F\xD8\x81" "B\r\n",
    // " 詳細は readme を、、、"
    " \x8F\xDA\x8D\xD7\x82\xCD readme \x82\xF0\x81" "A\x81" "A\x81" "A\r\n",
    // "（変換結果ログは以下に表示）"
    "\x81i\x95\xCF\x8A\xB7\x8C\x8B\x89\xCA\x83\x8D\x83O\x82\xCD\x88\xC8\x89\xBA\x82\xC9\x95\x5C\x8E\xA6\x81j\r\n",
};

void AppendIntroText()
{
    for (const char* line : kIntroLines) AppendLog(line);
}
