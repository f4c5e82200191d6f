# The fleet store: the service records of a service team in one PostgreSQL database, through
# libpq (Debian's libpq-dev; on Windows the cross-built one of scripts/build_pq_mingw.sh, given
# as PostgreSQL_ROOT). Built only where libpq is found. Included from the top-level list.
find_package(PostgreSQL)
if(PostgreSQL_FOUND)
  if(WIN32)
    find_package(OpenSSL REQUIRED)
  endif()
  add_library(fleet_store STATIC
    ${CMAKE_CURRENT_LIST_DIR}/fleet_connection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fleet_fault.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fleet_schema.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fleet_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fleet_store_upload.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fleet_store_views.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fleet_sync.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fleet_tls_probe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fleet_socket_${BRENTA_PLATFORM}.cpp)
  target_include_directories(fleet_store PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(fleet_store PUBLIC service_record PostgreSQL::PostgreSQL OpenSSL::SSL
    OpenSSL::Crypto)
  if(WIN32)
    target_link_libraries(fleet_store PUBLIC ws2_32 secur32 crypt32)
  endif()
endif()
