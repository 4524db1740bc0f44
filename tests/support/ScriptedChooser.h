/*
 * Records the prompt, message and start folder of each request, then calls done at once with the
 * folder or files the test set. The window therefore gets its answer synchronously, inside the
 * call.
 */
#pragma once

#include "app/FileChooser.h"

// Answers the browser window's choosers the way a test says, and remembers what was asked.
class ScriptedChooser : public FileChooser {
public:
    // Passed on as set; when it is empty, chooseFolder answers with no folder.
    std::optional<QString> folder;
    QStringList files;
    QString lastPrompt;
    QString lastMessage;
    QString lastStart;

    void chooseFolder(QWidget*, const QString& prompt, const QString& message, const QString& start,
                      std::function<void(std::optional<QString>)> done) override {
        lastPrompt = prompt;
        lastMessage = message;
        lastStart = start;
        done(folder);
    }
    // There is no start folder here, so lastStart keeps whatever the last chooseFolder call left.
    void chooseFilesOrFolders(QWidget*, const QString& prompt, const QString& message,
                              std::function<void(QStringList)> done) override {
        lastPrompt = prompt;
        lastMessage = message;
        done(files);
    }
};
