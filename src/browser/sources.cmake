target_sources(vorrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AuthMethod.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileSortField.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListingKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListingSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SFTPBrowser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VisibleEntriesModel.cpp
)
