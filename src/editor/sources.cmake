target_sources(vorrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DocumentText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileEditorModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilePreviewModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HighlightLanguage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreviewDirectory.cpp
)
