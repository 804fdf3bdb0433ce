# Native GoogleTest binaries over the portable core. Each area keeps its block.

# --- module and exchange ---
lorvane_core_test(bytes_test core/bytes_test.cpp)
lorvane_core_test(text_test core/text_test.cpp)
lorvane_core_test(position_message_test core/position_message_test.cpp)
lorvane_core_test(module_core_test core/settings_test.cpp core/own_fix_test.cpp core/dispatch_test.cpp)
lorvane_core_test(receiver_handlers_test core/receiver_handlers_test.cpp)
lorvane_core_test(detach_race_test core/detach_race_test.cpp)
lorvane_core_test(answer_limit_test core/answer_limit_test.cpp)
lorvane_core_test(tick_clock_test core/tick_clock_test.cpp)

# --- server link ---
lorvane_core_test(server_link_test core/server_link_test.cpp)
lorvane_core_test(account_key_test core/account_key_test.cpp)
lorvane_core_test(report_decision_test core/report_decision_test.cpp)

# --- gpsdriver ---
lorvane_core_test(gpsd_stream_test core/gpsd_stream_test.cpp LIBS gpsdriver_core)

# --- tracklog and lists ---
lorvane_core_test(track_file_test core/track_file_test.cpp core/track_bytes.cpp)
lorvane_core_test(track_file_differential_test core/track_file_differential_test.cpp core/track_bytes.cpp
                  core/literal_track_append.cpp)
# Replaces the global operator new, so it is a binary of its own; not under ThreadSanitizer, whose
# runtime defines operator new itself (the test has no threads to watch anyway).
if(NOT LORVANE_SANITIZE MATCHES "thread")
    lorvane_core_test(track_file_alloc_test core/track_file_alloc_test.cpp core/track_bytes.cpp)
endif()
lorvane_core_test(track_memory_test core/track_memory_test.cpp)
lorvane_core_test(list_files_test core/list_files_test.cpp)

# --- number entry ---
lorvane_core_test(number_entry_test core/number_entry_test.cpp)

# --- cdpd poller ---
lorvane_core_test(poller_test core/poller_test.cpp)

# --- the tracking server ---
lorvane_core_test(server_wire_test core/server_wire_test.cpp LIBS server_store)
# The message tag's layout and vectors, with the server's HMAC (OpenSSL).
lorvane_core_test(message_tag_test core/message_tag_test.cpp LIBS server_core)
lorvane_core_test(server_tag_test core/server_tag_test.cpp LIBS server_core)
# The store tests run on SQLite and on a PostgreSQL cluster that the run starts for them.
set(LORVANE_PG_DIR ${CMAKE_BINARY_DIR}/postgres)
set(LORVANE_PG_URI "postgresql:///postgres?host=${LORVANE_PG_DIR}&port=5432&user=postgres")
add_test(NAME postgres.start
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/server/postgres_cluster.sh start ${LORVANE_PG_DIR})
add_test(NAME postgres.stop
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/server/postgres_cluster.sh stop ${LORVANE_PG_DIR})
set_tests_properties(postgres.start PROPERTIES FIXTURES_SETUP postgres FAIL_REGULAR_EXPRESSION "FAILED")
set_tests_properties(postgres.stop PROPERTIES FIXTURES_CLEANUP postgres)
add_executable(server_store_test core/server_store_test.cpp core/store_fixture.cpp)
target_link_libraries(server_store_test PRIVATE server_store GTest::gtest_main)
lorvane_warnings(server_store_test)
gtest_discover_tests(server_store_test DISCOVERY_TIMEOUT 60
                     PROPERTIES FIXTURES_REQUIRED postgres
                                ENVIRONMENT LORVANE_TEST_POSTGRES=${LORVANE_PG_URI})
add_test(NAME server.serve
         COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/server/serve_test.py
                 $<TARGET_FILE:lorvane-server> ${PROJECT_SOURCE_DIR}/tests/data)
set_tests_properties(server.serve PROPERTIES PASS_REGULAR_EXPRESSION "serve: passed"
                                             FAIL_REGULAR_EXPRESSION "FAILED" TIMEOUT 120)
# Keyed accounts over real UDP, on both stores.
foreach(store sqlite postgresql)
    add_test(NAME server.keys.${store}
             COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/server/keys_test.py
                     $<TARGET_FILE:lorvane-server> ${store})
    set_tests_properties(server.keys.${store} PROPERTIES PASS_REGULAR_EXPRESSION "keys ${store}: passed"
                         FAIL_REGULAR_EXPRESSION "FAILED" TIMEOUT 120
                         ENVIRONMENT LORVANE_TEST_POSTGRES=${LORVANE_PG_URI})
endforeach()
set_tests_properties(server.keys.postgresql PROPERTIES FIXTURES_REQUIRED postgres)
# The store's disk filled and emptied again: on a tmpfs the test mounts (as root).
add_test(NAME server.full_disk
         COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/server/full_disk_test.py
                 $<TARGET_FILE:lorvane-server>)
set_tests_properties(server.full_disk PROPERTIES PASS_REGULAR_EXPRESSION "full disk: passed"
                                                 FAIL_REGULAR_EXPRESSION "FAILED" TIMEOUT 120)
# Two server processes on one PostgreSQL store, and the database restarted under load (on a
# cluster of its own, which it stops and starts).
add_test(NAME server.postgres
         COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/server/postgres_serve_test.py
                 $<TARGET_FILE:lorvane-server> ${PROJECT_SOURCE_DIR}/tests/server/postgres_cluster.sh
                 ${CMAKE_BINARY_DIR}/postgres-serve)
set_tests_properties(server.postgres PROPERTIES PASS_REGULAR_EXPRESSION "postgres: passed"
                     FAIL_REGULAR_EXPRESSION "FAILED" TIMEOUT 180)

# The web view over real HTTP (the API, logins, live streams, /metrics): on SQLite in every build
# (ThreadSanitizer's too), on PostgreSQL in the ASan build; the page in headless Chromium once,
# in the ASan build.
add_test(NAME server.http_sqlite
         COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/server/http_api_test.py
                 $<TARGET_FILE:lorvane-server> sqlite)
set_tests_properties(server.http_sqlite PROPERTIES PASS_REGULAR_EXPRESSION "http api: passed"
                                                   FAIL_REGULAR_EXPRESSION "FAILED" TIMEOUT 120)
if(LORVANE_SANITIZE MATCHES "address")
    add_test(NAME server.http_postgres
             COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/server/http_api_test.py
                     $<TARGET_FILE:lorvane-server> ${LORVANE_PG_URI})
    set_tests_properties(server.http_postgres PROPERTIES
                         PASS_REGULAR_EXPRESSION "http api: passed" FAIL_REGULAR_EXPRESSION "FAILED"
                         TIMEOUT 120 FIXTURES_REQUIRED postgres)
    add_test(NAME server.web_page
             COMMAND node ${PROJECT_SOURCE_DIR}/tests/server/web_page_test.js
                     $<TARGET_FILE:lorvane-server>)
    set_tests_properties(server.web_page PROPERTIES PASS_REGULAR_EXPRESSION "web page: passed"
                                                    FAIL_REGULAR_EXPRESSION "FAILED" TIMEOUT 120)
endif()

# --- stand-ins ---
lorvane_core_test(modem_test core/modem_test.cpp LIBS modem_core)
target_compile_definitions(modem_test PRIVATE LORVANE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")

# --- 3g dialogs ---
lorvane_core_test(threeg_setup_test core/threeg_setup_test.cpp)

# --- the host API ---
lorvane_core_test(host_api_test core/host_api_test.cpp)

# --- waytool ---
lorvane_core_test(waytool_test core/waytool_test.cpp core/track_bytes.cpp LIBS waytool_core)
foreach(check schema gpsbabel cli)
    add_test(NAME waytool.${check}
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tools/waytool_formats.sh ${check}
                     $<TARGET_FILE:waytool> ${PROJECT_SOURCE_DIR}/tests/data/gpx-1.1-subset.xsd)
endforeach()

# --- the demo's town: its routes, and the host's map of it ---
add_test(NAME town.routes COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tools/town_routes.sh
                                  ${PROJECT_SOURCE_DIR})
lorvane_core_test(host_map_test core/host_map_test.cpp LIBS host_map)
target_compile_definitions(host_map_test PRIVATE LORVANE_TOWN="${PROJECT_SOURCE_DIR}/tools/town/town.txt")

# --- cdpd dialogs ---
lorvane_core_test(cdpd_setup_test core/cdpd_setup_test.cpp)
