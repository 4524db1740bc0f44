target_sources(vorrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HostKey.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Keychain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KnownHostsStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TOFUHostKeyValidator.cpp
)
