# The fleet store: the service records of a service team in one PostgreSQL database, through
# libpq. Built only where libpq is found: Debian's libpq-dev, or on Windows the static libpq
# and OpenSSL of scripts/build_pq_mingw.sh, whose prefix is passed as BRENTA_WIN_PQ
# (-DBRENTA_WIN_PQ=<prefix>). Included from the record list.
if(WIN32 AND BRENTA_WIN_PQ)
  # Static, like the rest of the Windows program (no DLL beyond Windows' own): libpq needs
  # PostgreSQL's port and common code, OpenSSL, and Windows' sockets and security libraries.
  add_library(PostgreSQL::PostgreSQL STATIC IMPORTED)
  set_target_properties(PostgreSQL::PostgreSQL PROPERTIES
    IMPORTED_LOCATION ${BRENTA_WIN_PQ}/lib/libpq_static.a
    INTERFACE_INCLUDE_DIRECTORIES ${BRENTA_WIN_PQ}/include
    INTERFACE_LINK_LIBRARIES "${BRENTA_WIN_PQ}/lib/libpgcommon_shlib.a;${BRENTA_WIN_PQ}/lib/libpgport_shlib.a;OpenSSL::SSL;OpenSSL::Crypto;ws2_32;secur32;crypt32;wldap32")
  foreach(lib SSL Crypto)
    string(TOLOWER ${lib} name)
    add_library(OpenSSL::${lib} STATIC IMPORTED)
    set_target_properties(OpenSSL::${lib} PROPERTIES
      IMPORTED_LOCATION ${BRENTA_WIN_PQ}/lib/lib${name}.a
      INTERFACE_INCLUDE_DIRECTORIES ${BRENTA_WIN_PQ}/include)
  endforeach()
  set_property(TARGET OpenSSL::SSL APPEND PROPERTY INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)
  set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32)
  set(PostgreSQL_FOUND TRUE)
elseif(NOT WIN32)
  find_package(PostgreSQL)
endif()
if(PostgreSQL_FOUND)
  add_library(fleet_store STATIC
    ${CMAKE_CURRENT_LIST_DIR}/fleet_connection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fleet_fault.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fleet_schema.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fleet_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fleet_store_upload.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fleet_store_views.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fleet_sync.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fleet_tls_probe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fleet_worker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fleet_socket_${BRENTA_PLATFORM}.cpp)
  brenta_include_root(fleet_store OWN framework core record PUBLIC framework core record)
  target_link_libraries(fleet_store PUBLIC record PostgreSQL::PostgreSQL OpenSSL::SSL
    OpenSSL::Crypto)
endif()
