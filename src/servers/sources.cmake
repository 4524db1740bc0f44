target_sources(vorrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PrivateKeyFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SavedServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServerCredentials.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServerListModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServerStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServerTag.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SFTPUrl.cpp
)
