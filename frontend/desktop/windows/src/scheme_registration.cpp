#include "scheme_registration.h"

#include "app/tovra_resource_handler.h"

namespace tovra {

void registerVelquinScheme(CefSchemeRegistrar& registrar) {
  registerCustomScheme(registrar);
}

bool registerVelquinSchemeHandlers(const std::string& rootDirectory) {
  return registerSchemeHandlerFactory(rootDirectory);
}

}  // namespace tovra
