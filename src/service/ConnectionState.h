#pragma once

// Whether the service has a connection and an SFTP channel on it: half open when the connection
// stands but the channel could not be opened.
enum class ConnectionState { closed, connected, halfOpen };
