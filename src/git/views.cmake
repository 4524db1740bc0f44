target_sources(vorrel_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/GitBadge.cpp
)
