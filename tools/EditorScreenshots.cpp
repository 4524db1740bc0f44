// Pictures of an editor window with a Python file from the test server, in the light and the dark
// palette, with one unsaved change. Run through scripts/screenshots (needs root for the server).

#include "Screenshots.h"
#include "app/EditorWindows.h"
#include "browser/SFTPBrowser.h"
#include "editor/CodeTextEditor.h"
#include "editor/TextFileEditorView.h"
#include "support/Await.h"
#include "support/DarkPalette.h"
#include "support/TestServer.h"
#include "widgets/SymbolIcon.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char source[] = R"(#!/usr/bin/env python3
"""Mirror a folder of build artefacts to the release server."""

import hashlib
from pathlib import Path

CHUNK = 32_768  # bytes read at a time


def checksum(path: Path) -> str:
    digest = hashlib.sha256()
    with path.open("rb") as stream:
        while chunk := stream.read(CHUNK):
            digest.update(chunk)
    return digest.hexdigest()


class Mirror:
    def __init__(self, source: Path, target: Path):
        self.source = source
        self.target = target

    def changed(self):
        for path in sorted(self.source.rglob("*")):
            copy = self.target / path.relative_to(self.source)
            if path.is_file() and (not copy.exists() or checksum(path) != checksum(copy)):
                yield path


if __name__ == "__main__":
    for path in Mirror(Path("dist"), Path("/srv/releases")).changed():
        print(f"changed: {path}")
)";

} // namespace

// Saves editor-light.png and editor-dark.png into the folder given as the first argument, or into
// the current directory.
int main(int argc, char** argv) {
    // QTemporaryDir removes the private home when main returns.
    QTemporaryDir home;
    Screenshots::usePrivateHome(home);
    QApplication app(argc, argv);
    Screenshots::useFixedLook();
    const QString folder = app.arguments().value(1, QDir::currentPath());

    TestServer server;
    Screenshots::startServer(server);
    const QString path = server.freshFolder(QStringLiteral("tools")) + QStringLiteral("/mirror.py");
    server.writeFile(path, source);

    SFTPBrowser browser;
    server.fillLogin(browser);
    await(browser.connect(QStringLiteral("/")));

    EditorWindows windows(browser);
    // The size is the script's byte count, because sizeof also counts the literal's closing NUL.
    // 0100644 is the octal st_mode of a regular file with permissions 644.
    QWidget* window = windows.open(RemoteFile{
        path, QStringLiteral("mirror.py"), false, quint64(sizeof source - 1), 0100644, {}});
    window->resize(760, 600);
    auto* view = window->findChild<TextFileEditorView*>();
    QElapsedTimer timer;
    timer.start();
    // Polls for up to 20 s until the editor shows the downloaded text; the edit below needs the
    // content in place.
    while (timer.elapsed() < 20000 && view->codeView()->toPlainText().isEmpty())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // One unsaved change, so the dot and the enabled buttons show.
    CodeTextEditor* code = view->codeView();
    QTextCursor cursor = code->textCursor();
    cursor.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 6);
    cursor.movePosition(QTextCursor::EndOfLine);
    code->setTextCursor(cursor);
    code->setFocus();
    QTest::keyClicks(code, QStringLiteral("  # 32 KiB"));

    const auto shoot = [&](const QString& name) {
        // Waits 1.2 s so the edit or the new palette is fully painted before the grab.
        Screenshots::settle(1200);
        window->grab().save(folder + QLatin1Char('/') + name);
        qInfo("%s", qPrintable(folder + QLatin1Char('/') + name));
    };
    shoot(QStringLiteral("editor-light.png"));
    QApplication::setPalette(darkPalette());
    // Called after the dark palette is set and before the dark picture is taken.
    SymbolIcon::matchPalette();
    shoot(QStringLiteral("editor-dark.png"));
    return 0;
}
