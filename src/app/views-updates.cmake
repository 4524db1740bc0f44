# The update check's menu command and its dialog.
target_sources(vorrel_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CheckForUpdatesView.cpp
)
