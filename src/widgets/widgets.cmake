# The widget kit every view shares: symbols, fonts and text styles, colour roles, banners, badges,
# buttons, the busy overlay and empty-state panels. It knows no feature.
target_sources(vorrel_widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BusyOverlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CapsuleBadge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CircleButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColorRole.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContentUnavailableView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ElidedLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ErrorBanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileIcon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FirstPaintReporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Fonts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShortcutButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SymbolIcon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextStyle.cpp
)
