target_sources(vorrel_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ChunkedHighlighter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CodeTextEditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilePreviewPane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreviewFileCard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreviewImageView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreviewPdfView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuickLookPreview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFileEditorView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/themes.qrc
)
target_link_libraries(vorrel_ui PRIVATE Qt5::Concurrent Qt5::Pdf Qt5::PdfWidgets KF5::SyntaxHighlighting)
