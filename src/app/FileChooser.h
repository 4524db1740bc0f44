#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// The local choosers of the browser window: a folder for downloads, files and folders for
// uploads. Answers come back through the callback (none or empty when the user cancels), so the
// window never waits in a nested loop, and tests can answer them.
class FileChooser {
public:
    virtual ~FileChooser() = default;

    // `suggestedFolder` is where to start when nothing better is known.
    virtual void chooseFolder(QWidget* parent, const QString& prompt, const QString& message,
                              const QString& suggestedFolder,
                              std::function<void(std::optional<QString>)> done) = 0;
    virtual void chooseFilesOrFolders(QWidget* parent, const QString& prompt,
                                      const QString& message,
                                      std::function<void(QStringList)> done) = 0;
};

// The desktop's file dialog. The folder chooser starts in the folder accepted last time (also in
// an earlier run), else in the suggested folder, else in the home folder: never in one that is
// gone.
class DialogFileChooser : public FileChooser {
public:
    void chooseFolder(QWidget* parent, const QString& prompt, const QString& message,
                      const QString& suggestedFolder,
                      std::function<void(std::optional<QString>)> done) override;
    void chooseFilesOrFolders(QWidget* parent, const QString& prompt, const QString& message,
                              std::function<void(QStringList)> done) override;
};
