#pragma once

#include <QString>
#include <exception>

// Turns any error into the one sentence the user sees, or the caller's fallback when the error
// is not recognised. Never fails.
QString userMessage(const std::exception_ptr& error, const QString& fallback);
QString userMessage(const std::exception& error, const QString& fallback);

// Whether the error is the loss of the connection (its sentence is "The connection to the server
// was lost."), which no other action on the same connection can get round.
bool isConnectionLoss(const std::exception_ptr& error);

// The fallbacks of the browser's actions.
QString connectFallback(const QString& host, const QString& port);
QString folderLoadFallback(const QString& path);
QString fileCommandFallback();
