# The application shell and the browser window's own views.
target_sources(vorrel_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BrowserView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CheckForUpdatesView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContentView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrumbButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DropFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditorWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditorWindows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileChooser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileListing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileRowDelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileSelection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilesOrFoldersDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkOpener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListControlsBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PathBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PermissionsEditorView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransferButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VorrelApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowPlacement.cpp
)
