#pragma once

#include "app/BrowserView.h"
#include "browser/SFTPBrowser.h"
#include "support/Await.h"
#include "support/ScriptedChooser.h"
#include "support/TestServer.h"

#include <QTest>
#include <memory>

// The browser window as tests drive it: a browser connected to a folder of the test server, and
// the window on it, shown, whose choosers answer as the test scripts them. A test class inherits
// it next to QObject.
class BrowserWindowFixture {
protected:
    std::unique_ptr<SFTPBrowser> browser;
    std::unique_ptr<BrowserView> view;
    ScriptedChooser* chooser = nullptr;

    // A new browser, connected to `folder` as the test account.
    void connectBrowser(const TestServer& server, const QString& folder) {
        browser = std::make_unique<SFTPBrowser>();
        server.fillLogin(*browser);
        await(browser->connect(folder));
    }
    // The window on the browser; whether it came on screen.
    bool showWindow() {
        view = std::make_unique<BrowserView>(*browser);
        auto scripted = std::make_unique<ScriptedChooser>();
        chooser = scripted.get();
        view->setFileChooser(std::move(scripted));
        view->resize(1000, 700);
        view->show();
        return QTest::qWaitForWindowExposed(view.get());
    }
    // The window goes before the browser it shows.
    void closeWindow() {
        view.reset();
        browser.reset();
    }
};
