#pragma once

#include <QString>

namespace tovira::system {

// The configuration keys the program reads, with their fallbacks. Each throws NotInitializedError
// when the ".env" asset has not been loaded.
namespace Config {

inline constexpr auto DevServerUrl = "http://127.0.0.1:3000";
inline constexpr auto DevServerEmailUrl = "http://127.0.0.1:3000/email";

// Empty when missing; the HTTP client reports that through the diagnostic log.
QString apiUrl();
QString webSocketUrl();
QString webSocketEmailUrl();
QString googleClientId();
QString googleOAuthRedirectUrl();

} // namespace Config

} // namespace tovira::system
