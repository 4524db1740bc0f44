target_sources(vorrel_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BrowserView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusyOverlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CapsuleBadge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContentView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditorWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditorWindows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ElidedLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ErrorBanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileChooser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Fonts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShortcutButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SymbolIcon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransferButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VorrelApp.cpp
)
# Each group of views lists itself.
include(${CMAKE_CURRENT_LIST_DIR}/views-icons.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/views-bars.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/views-listing.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/views-updates.cmake)
