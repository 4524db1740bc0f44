target_sources(vorrel_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ContentUnavailableView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DropFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileListing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileRowDelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileSelection.cpp
)
