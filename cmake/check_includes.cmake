# Checks every #include "..." of our own folders against the table of who may
# include whom, and keeps Qt out of the folders that must build without it.
# Called with -DROOT=<source folder>; every breach is reported, and any fails it.
cmake_minimum_required(VERSION 3.25)
#
# folder     may include from
set(allowed_arith    "arith")
set(allowed_exchange "arith;exchange")
set(allowed_memory   "arith;exchange;memory")
set(allowed_config   "arith;exchange;config")
set(allowed_monitor  "arith;exchange;monitor")
set(allowed_port     "arith;exchange;config;port")
set(allowed_check    "arith;exchange;memory;config;monitor;check")
# register/ holds the shared register's Qt SQL sink and its outbox.
set(allowed_register "arith;exchange;memory;config;check;register")
set(allowed_ui       "arith;exchange;memory;config;monitor;port;check;register;ui")
set(allowed_app      "arith;exchange;memory;config;monitor;port;check;register;ui;app")
# The simulator takes only the line settings parser from the tool (config); its
# checksum and frame handling stay its own, so it remains an independent check.
set(allowed_sim      "config;sim")
set(qt_free          "arith;exchange;memory;config;monitor;check;sim")
# port/ holds the one Qt file of the line (the service over QSerialPort) beside
# Qt-free timing and device identity; the files named here must build without Qt too.
set(qt_free_files    "port/step_spacing.h;port/step_spacing.cpp;port/device_identity.h;port/device_identity.cpp;port/gateway_address.h;port/gateway_address.cpp;port/mbap_framing.h;port/mbap_framing.cpp")
set(own_folders      "arith;exchange;memory;config;monitor;port;check;register;ui;app;sim;tests;bench")

foreach(dir arith exchange memory config monitor port check register ui app sim)
  file(GLOB_RECURSE files ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${lines})
      file(RELATIVE_PATH rel ${ROOT} ${f})
      if((dir IN_LIST qt_free OR rel IN_LIST qt_free_files) AND line MATCHES "include[ \t]*[<\"](Q[A-Za-z]+|Qt[A-Za-z]*/)")
        message(SEND_ERROR "${f}: ${dir}/ must build without Qt: ${line}")
      endif()
      if(line MATCHES "include[ \t]*\"([A-Za-z_]+)/")
        set(target ${CMAKE_MATCH_1})
        if(target IN_LIST own_folders AND NOT target IN_LIST allowed_${dir})
          message(SEND_ERROR "${f}: ${dir}/ may not include from ${target}/: ${line}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
