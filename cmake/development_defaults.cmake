# The development values of the build settings. They are published in the README, so a build
# that keeps them seals its connect tokens with a key anyone can read.
set(client_ext_development_token_key
    "6465762d6f6e6c792d746f6b656e2d6b65792d6e6f742d666f722d70726f6421")
set(client_ext_development_login_key_prefix "client_ext-v1")

# Warns when a release build keeps a development value; it builds all the same, so that a
# developer can still try a release build on their own machine.
function(warn_of_development_defaults)
  if(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
    return()
  endif()
  string(TOLOWER "${CLIENT_EXT_TOKEN_KEY}" _key)
  if(_key STREQUAL client_ext_development_token_key)
    message(WARNING "CLIENT_EXT_TOKEN_KEY is the public development default: anyone can make "
                    "connect tokens that a server with this key accepts. Set the game server's "
                    "own key for any build that leaves a developer's machine.")
  endif()
  if(CLIENT_EXT_LOGIN_KEY_PREFIX STREQUAL client_ext_development_login_key_prefix)
    message(WARNING "CLIENT_EXT_LOGIN_KEY_PREFIX is the public development default. Set the game "
                    "server's own prefix for any build that leaves a developer's machine.")
  endif()
endfunction()
