target_sources(vorrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DisplayFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LocalFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LocalFileError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NameCollation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NameRecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RemotePath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RemoteFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SFTPService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SFTPJobs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SFTPServiceError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SFTPWorker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SSHAgent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SSHAuthMethod.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserMessage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Utf8.cpp
)
