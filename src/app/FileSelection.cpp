/*
 * Stores the selected paths, emitting changed only when the set differs.
 */
#include "FileSelection.h"

void FileSelection::setPaths(const QSet<QString>& paths) {
    if (m_paths == paths)
        return;
    m_paths = paths;
    emit changed();
}
