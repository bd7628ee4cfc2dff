#pragma once

#include "ApiFailure.h"
#include "ApiResponse.h"
#include "RequestOptions.h"

#include <QCoroTask>

#include <optional>
#include <variant>

namespace tovira::api {

// What a request step decided.
struct RequestStep
{
    // Pass this request on.
    struct Next
    {
        RequestOptions request;
    };
    // Fail without sending. With `skipFollowing`, later failure steps do not see it.
    struct Reject
    {
        ApiFailure failure;
        bool skipFollowing = false;
    };
    std::variant<Next, Reject> outcome;
};

// What a failure step decided.
struct FailureStep
{
    // Hand the failure to the next failure step (after the last one, the caller gets no response).
    struct Next
    {
        ApiFailure failure;
    };
    // The failure is dealt with here; the call ends without a response and later steps do not run.
    struct Settled
    {
    };
    std::variant<Next, Settled> outcome;
};

// One link of the client's chain. Requests pass the interceptors in order, and so do responses and
// failures. Each step may wait; steps of different requests interleave only at those waits.
class Interceptor
{
public:
    virtual ~Interceptor() = default;

    virtual QCoro::Task<RequestStep> onRequest(RequestOptions request)
    {
        co_return RequestStep{RequestStep::Next{std::move(request)}};
    }
    virtual QCoro::Task<HttpResponse> onResponse(RequestOptions, HttpResponse response)
    {
        co_return response;
    }
    virtual QCoro::Task<FailureStep> onError(ApiFailure failure)
    {
        co_return FailureStep{FailureStep::Next{std::move(failure)}};
    }
};

} // namespace tovira::api
