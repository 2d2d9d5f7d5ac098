#pragma once
// What the server needs of each worker in its pool. The worker the settings'
// client class makes implements it; a pool client that does not is started
// and stopped like any other, and is never told of the server.
class CHttpServer;
class IConnectionHolder;

class IServerWorker {
public:
    // Before the worker's thread runs: the server it answers for, and where it
    // gives back the connections it keeps alive or streams on.
    virtual void SetServer(CHttpServer* server, IConnectionHolder* connections) = 0;
    // The server is stopping: shuts the connection being answered, so that a
    // send waiting for a client that does not read returns at once. Any thread.
    virtual void AbortConnection() = 0;

protected:
    ~IServerWorker() = default;
};
