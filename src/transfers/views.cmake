target_sources(vorrel_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TransferQueueView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransferRowView.cpp
)
