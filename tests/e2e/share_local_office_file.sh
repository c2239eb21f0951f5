#!/usr/bin/env bash
# Two kzclient processes in one room on one virtual display. Alice becomes
# presenter and shares a Word file (.docx) through the share list's "share
# local file" entry and its file dialog: her client converts it, uploads it
# for sharing and opens it; bob's client gets the document's tab and window
# (a screenshot of bob's window is written).
# Usage: share_local_office_file.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_tools Xvfb xdotool import python3 soffice
log_lines=40

# A small Office Open XML document: the zip parts a word processor needs.
python3 - "$work/report.docx" <<'PY' || fail "no .docx written"
import sys, zipfile
parts = {
    "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
    "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
    "word/document.xml": '<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>Quarterly report shared from a local file</w:t></w:r></w:p></w:body></w:document>',
}
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in parts.items():
        z.writestr(name, text)
PY

start_pair_side_by_side

# The second entry of the share list: share local file; its file dialog takes
# the path in its name field.
share_as_presenter alice "${win[alice]}" 187
wait_for 20 file_dialog alice || fail "alice's share list opened no file dialog"
sleep 1
xdotool type --delay 10 "$work/report.docx"
xdotool key Return

# Converted on alice's machine (the office program's first start is slow) and
# uploaded; the question whether to share it now is answered with its default
# button (share), and the file opens for everybody.
wait_for 120 log_has alice "提示是否分享文档" || fail "alice's file was not converted and uploaded"
sleep 1
xdotool key Return
wait_for 30 log_has alice "<添加文档view>" || fail "alice's shared file got no tab"
wait_for 30 log_has bob "<添加文档view>" || fail "bob's client does not show alice's shared file"
wait_for 20 log_has bob "CDlgDocPageTab::AddItem m_dwActiveID:" || fail "bob's tab strip holds no document"
! log_has alice "3310\|upload refused" || fail "alice was told of a failure"

xdotool windowmove --sync "${win[alice]}" 1300 0
xdotool windowmove --sync "${win[bob]}" 0 0
xdotool windowraise "${win[bob]}"
sleep 2
import -window root "$out/e2e_share_local_office_file_bob.png" || fail "no screenshot"
echo "e2e: alice shared a .docx through the share list's local file entry; bob's client shows it"
exit 0
