target_sources(vorrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LocalFolderError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LocalPath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Transfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransferListModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransferManager.cpp
)
