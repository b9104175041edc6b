#pragma once

#include "tamber_rest/rest_request.h"

#include <QCoroTask>

namespace tamber::rest {

// The rest of the interceptor chain as seen by one interceptor.
class RequestChain {
public:
    virtual ~RequestChain() = default;
    virtual const RestRequest& request() const = 0;
    // Hands `request` to the next interceptor (or sends it) and returns what came back.
    virtual QCoro::Task<RawResponse> proceed(RestRequest request) = 0;
};

// May replace the pending request; returns the response of the rest of the chain.
class RequestInterceptor {
public:
    virtual ~RequestInterceptor() = default;
    virtual QCoro::Task<RawResponse> intercept(RequestChain& chain) = 0;
};

}  // namespace tamber::rest
