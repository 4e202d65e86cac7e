#pragma once
// The program's "velquin" scheme: registered in every process role, served from the front end's
// folder for the domain "localhost" in the browser process.

#include <string>

class CefSchemeRegistrar;

namespace tovra {

void registerVelquinScheme(CefSchemeRegistrar& registrar);
bool registerVelquinSchemeHandlers(const std::string& rootDirectory);

}  // namespace tovra
