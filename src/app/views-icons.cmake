target_sources(vorrel_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FileIcon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PermissionsEditorView.cpp
)
